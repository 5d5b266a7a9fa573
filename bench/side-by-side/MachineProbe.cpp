// zu_machine_probe: how fast this machine is right now, on three fixed pieces of work, so that the
// side-by-side script can tell a busy spell of a shared machine from a quiet one when its steal
// time shows nothing.
//
//   zu_machine_probe
//
// Prints one line: compute_ns=C cache_ns=K memory_ns=M, the time of one step of:
//   C  a chain of dependent multiplications and additions (what the processor's clock and its
//      sharing of the core decide);
//   K  a chase through 4 MB in random order, a cache line a step: as much as a plug-in with
//      long delay lines keeps, which the shared cache holds when the machine is quiet and other
//      machines' work pushes out to memory when it is not;
//   M  a chase through 32 MB in random order (what the memory, shared with other machines,
//      decides).
// Each is the best of several short tries: a try that an interrupt lands in is not the machine's
// speed.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

template <typename Work>
double bestNsPerStep (int tries, long steps, Work&& work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int t = 0; t < tries; ++t)
    {
        const auto start = Clock::now();
        work (steps);
        const auto end = Clock::now();
        best = std::min (best, std::chrono::duration<double, std::nano> (end - start).count() / (double) steps);
    }
    return best;
}

volatile float computeSink = 0.0f;
volatile std::uint32_t memorySink = 0;

void computeChain (long steps)
{
    float x = computeSink + 1.0f;
    for (long i = 0; i < steps; ++i)
        x = x * 0.999f + 0.001f;
    computeSink = x;
}

// One cycle through `bytes` in random order, one slot every `stride` slots: each load's address
// is the last one's value.
std::vector<std::uint32_t> randomCycle (std::size_t bytes, std::size_t stride)
{
    const std::size_t steps = bytes / sizeof (std::uint32_t) / stride;
    std::vector<std::uint32_t> order (steps);
    std::iota (order.begin(), order.end(), 0u);
    std::shuffle (order.begin() + 1, order.end(), std::mt19937 (7));
    std::vector<std::uint32_t> next (steps * stride);
    for (std::size_t i = 0; i < steps; ++i)
        next[order[i] * stride] = (std::uint32_t) (order[(i + 1) % steps] * stride);
    return next;
}

double chaseNsPerStep (const std::vector<std::uint32_t>& cycle, long steps)
{
    std::uint32_t at = 0;
    const double ns = bestNsPerStep (5, steps,
                                     [&] (long count)
                                     {
                                         for (long i = 0; i < count; ++i)
                                             at = cycle[at];
                                     });
    memorySink = at;
    return ns;
}
} // namespace

int main()
{
    const double compute = bestNsPerStep (5, 2'000'000, computeChain);

    constexpr std::size_t cacheLine = 64 / sizeof (std::uint32_t);
    const double cache = chaseNsPerStep (randomCycle (4u << 20, cacheLine), 200'000);
    const double memory = chaseNsPerStep (randomCycle (32u << 20, 1), 200'000);
    std::printf ("compute_ns=%.4f cache_ns=%.3f memory_ns=%.3f\n", compute, cache, memory);
    return 0;
}
