// Cost of the loop's saturation stage per stereo frame: over spans of both lines' samples side by
// side (the loop's way), with the amount moving, and one sample at a time (the plain model's way).
// The machine's model heads the output.
#include "family/dsp/Drive.h"
#include "family/dsp/FlushDenormals.h"
#include "family/dsp/Multiversion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using family::dsp::DriveCoefficients;
using family::dsp::Float4;
using family::dsp::Float8;

constexpr int block = 512;
constexpr int coefficientSpan = 32;

// The loop's way: both lines' samples side by side, a span of 64 pairs at a time in place (after
// its filters, before its limiter).
FAMILY_WIDEST_VECTORS void spans (const DriveCoefficients& c, float* pairs)
{
    for (int start = 0; start < 2 * block; start += 2 * 64)
        family::dsp::driveSpan (pairs + start, 2 * 64, c);
}

// The same with the amount moving: new coefficients every span of 32, as a smoothed amount makes them.
FAMILY_WIDEST_VECTORS void spansMoving (float from, float* pairs)
{
    for (int start = 0; start < 2 * block; start += 2 * coefficientSpan)
        family::dsp::driveSpan (pairs + start, 2 * coefficientSpan,
                                family::dsp::driveCoefficients (from + 0.0005f * (float) start));
}

// One sample at a time, as the plain model runs it.
void oneByOne (const DriveCoefficients& c, float* x)
{
    for (int k = 0; k < 2 * block; ++k)
        x[k] = family::dsp::drive (x[k], c);
}

void perFrame (benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * block,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Fresh input every block: the stage never feeds on its own output.
std::vector<float> input()
{
    std::vector<float> x (2 * block);
    unsigned seed = 1;
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

template <typename Run>
void measure (benchmark::State& state, Run run)
{
    family::dsp::FlushDenormals flush;
    const auto source = input();
    auto x = source;
    const auto c = family::dsp::driveCoefficients (0.5f);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), x.begin());
        run (c, x.data());
        benchmark::DoNotOptimize (x.data());
    }
    perFrame (state);
}

void inSpans (benchmark::State& state) { measure (state, spans); }
void inSpansMoving (benchmark::State& state)
{
    measure (state, [] (const DriveCoefficients&, float* x) { spansMoving (0.4f, x); });
}
void sampleBySample (benchmark::State& state) { measure (state, oneByOne); }

std::string processorModel()
{
    std::ifstream info ("/proc/cpuinfo");
    for (std::string line; std::getline (info, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);
    return "unknown";
}
} // namespace

BENCHMARK (inSpans)->Name ("drive/twoLines/spans")->MinTime (0.5);
BENCHMARK (inSpansMoving)->Name ("drive/twoLines/spansAmountMoving")->MinTime (0.5);
BENCHMARK (sampleBySample)->Name ("drive/twoLines/oneByOne")->MinTime (0.5);
int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("cpu_model", processorModel());
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
