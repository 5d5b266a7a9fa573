// zu_machine_probe: how fast this machine is right now, on two fixed pieces of work, so that the
// side-by-side script can tell a busy spell of a shared machine from a quiet one when its steal
// time shows nothing.
//
//   zu_machine_probe
//
// Prints one line: compute_ns=C memory_ns=M, where C is the time of one step of a chain of
// dependent multiplications and additions (what the processor's clock and its sharing of the core
// decide) and M the time of one step of a chase through 32 MB in random order (what the caches and
// the memory, shared with other machines, decide). Each is the best of several short tries: a try
// that an interrupt lands in is not the machine's speed.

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

// One cycle through every slot in random order: each load's address is the last one's value.
std::vector<std::uint32_t> randomCycle (std::size_t slots)
{
    std::vector<std::uint32_t> order (slots);
    std::iota (order.begin(), order.end(), 0u);
    std::shuffle (order.begin() + 1, order.end(), std::mt19937 (7));
    std::vector<std::uint32_t> next (slots);
    for (std::size_t i = 0; i < slots; ++i)
        next[order[i]] = order[(i + 1) % slots];
    return next;
}
} // namespace

int main()
{
    const double compute = bestNsPerStep (5, 2'000'000, computeChain);

    const auto cycle = randomCycle ((32u << 20) / sizeof (std::uint32_t));
    std::uint32_t at = 0;
    const double memory = bestNsPerStep (5, 200'000,
                                         [&] (long steps)
                                         {
                                             for (long i = 0; i < steps; ++i)
                                                 at = cycle[at];
                                             memorySink = at;
                                         });
    std::printf ("compute_ns=%.4f memory_ns=%.3f\n", compute, memory);
    return 0;
}
