// Cost of the diffusion chain per sample: both lines' networks in the lanes of one register, as
// the loop runs them, and one network alone, as a scalar model would.
#include "family/dsp/Diffuser.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace family::dsp;

namespace
{
constexpr int blockSize = 512;

std::vector<float> noise (int count)
{
    std::vector<float> x ((std::size_t) count);
    unsigned seed = 1;
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

// Per sample pair: both lines, in lanes 0 and 1.
void bothLinesInLanes (benchmark::State& state)
{
    Diffuser<Float4> chain;
    chain.prepare ((double) state.range (0));
    const auto input = noise (2 * blockSize);
    std::vector<float> output (input.size());
    const auto c = diffuserCoefficients (0.5f);
    for (auto _ : state)
    {
        for (int k = 0; k < blockSize; ++k)
        {
            const Float4 y = chain.process (
                Float4 { input[(std::size_t) (2 * k)], input[(std::size_t) (2 * k + 1)], 0.0f, 0.0f }, c);
            output[(std::size_t) (2 * k)] = y[0];
            output[(std::size_t) (2 * k + 1)] = y[1];
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Per sample pair, a span of 64 at a time, as the loop runs it.
void bothLinesInSpans (benchmark::State& state)
{
    Diffuser<Float4> chain;
    chain.prepare ((double) state.range (0));
    const auto input = noise (2 * blockSize);
    std::vector<Float4> pairs ((std::size_t) blockSize);
    const auto c = diffuserCoefficients (0.5f);
    for (auto _ : state)
    {
        for (int k = 0; k < blockSize; ++k)
            pairs[(std::size_t) k] =
                Float4 { input[(std::size_t) (2 * k)], input[(std::size_t) (2 * k + 1)], 0.0f, 0.0f };
        for (int from = 0; from < blockSize; from += 64)
            chain.processSpan (pairs.data() + from, 64, c);
        benchmark::DoNotOptimize (pairs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Per sample: one line's network.
void oneLineScalar (benchmark::State& state)
{
    Diffuser<float> chain;
    chain.prepare ((double) state.range (0));
    const auto input = noise (blockSize);
    std::vector<float> output (input.size());
    const auto c = diffuserCoefficients (0.5f);
    for (auto _ : state)
    {
        for (int k = 0; k < blockSize; ++k)
            output[(std::size_t) k] = chain.process (input[(std::size_t) k], c);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (bothLinesInLanes)->Arg (48000)->Arg (192000);
BENCHMARK (bothLinesInSpans)->Arg (48000)->Arg (192000);
BENCHMARK (oneLineScalar)->Arg (48000)->Arg (192000);

BENCHMARK_MAIN();
