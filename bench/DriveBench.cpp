// Cost of the loop's saturation stage per sample, in each vector width it is built for: one line
// as a scalar (the plain model's way), both lines in the lanes of one Float4 (the loop's way),
// and eight lanes. The machine's model heads the output.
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
using family::dsp::DriveState;
using family::dsp::Float4;
using family::dsp::Float8;

constexpr int block = 512;
constexpr int coefficientSpan = 32;
constexpr float rate = 48000.0f;

// The loop's way: each span of the block in place (after its filters, before its limiter).
template <typename V>
[[gnu::always_inline]] inline void spans (DriveState<V>& state, const DriveCoefficients& c, V* x)
{
    for (int start = 0; start < block; start += DriveState<V>::maxSpan)
        state.processSpan (x + start, DriveState<V>::maxSpan, c);
}

FAMILY_ALL_REGISTERS void oneLine (DriveState<float>& state, const DriveCoefficients& c, float* x)
{
    spans (state, c, x);
}

FAMILY_ALL_REGISTERS void twoLines (DriveState<Float4>& state, const DriveCoefficients& c, Float4* x)
{
    spans (state, c, x);
}

// Both lines with the amount moving: new coefficients every span of 32, as a smoothed amount makes them.
FAMILY_ALL_REGISTERS void twoLinesMoving (DriveState<Float4>& state, float from, Float4* x)
{
    for (int start = 0; start < block; start += coefficientSpan)
        state.processSpan (x + start, coefficientSpan, family::dsp::driveCoefficients (from + 0.0005f * (float) start, rate));
}

FAMILY_ALL_REGISTERS void eightLanes (DriveState<Float8>& state, const DriveCoefficients& c, Float8* x)
{
    spans (state, c, x);
}

// Both lines as the loop keeps them, side by side, with the branches of each filter in the lanes.
FAMILY_ALL_REGISTERS void twoLinesPaired (family::dsp::DrivePair& state, const DriveCoefficients& c, float* pairs)
{
    for (int start = 0; start < block; start += family::dsp::DrivePair::maxSpan)
        state.processPairs (pairs + 2 * start, family::dsp::DrivePair::maxSpan, c);
}

// One sample at a time, as the plain model runs it.
FAMILY_ALL_REGISTERS void twoLinesOneByOne (DriveState<Float4>& state, const DriveCoefficients& c, Float4* x)
{
    auto local = state;
    for (int k = 0; k < block; ++k)
        x[k] = local.process (x[k], c);
    state = local;
}

void perSample (benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Fresh input every block: the stage never feeds on its own output.
template <typename V>
std::vector<V> input()
{
    std::vector<V> x (block);
    unsigned seed = 1;
    for (auto& v : x)
        for (std::size_t lane = 0; lane < sizeof (V) / sizeof (float); ++lane)
        {
            seed = seed * 1664525u + 1013904223u;
            reinterpret_cast<float*> (&v)[lane] = (float) (seed >> 8) / 16777216.0f - 0.5f;
        }
    return x;
}

template <typename V, typename Run>
void measure (benchmark::State& state, Run run)
{
    family::dsp::FlushDenormals flush;
    const auto source = input<V>();
    auto x = source;
    DriveState<V> drive;
    const auto c = family::dsp::driveCoefficients (0.5f, rate);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), x.begin());
        run (drive, c, x.data());
        benchmark::DoNotOptimize (x.data());
    }
    perSample (state);
}

void scalar (benchmark::State& state) { measure<float> (state, oneLine); }
void pair (benchmark::State& state) { measure<Float4> (state, twoLines); }
void pairOneByOne (benchmark::State& state) { measure<Float4> (state, twoLinesOneByOne); }
void pairMoving (benchmark::State& state)
{
    measure<Float4> (state, [] (DriveState<Float4>& drive, const DriveCoefficients&, Float4* x) {
        twoLinesMoving (drive, 0.4f, x);
    });
}
void eight (benchmark::State& state) { measure<Float8> (state, eightLanes); }

void paired (benchmark::State& state)
{
    family::dsp::FlushDenormals flush;
    const auto source = input<Float4>();
    std::vector<float> sourcePairs, pairs;
    for (const Float4 x : source)
        sourcePairs.insert (sourcePairs.end(), { x[0], x[1] });
    pairs = sourcePairs;
    family::dsp::DrivePair drive;
    const auto c = family::dsp::driveCoefficients (0.5f, rate);
    for (auto _ : state)
    {
        std::copy (sourcePairs.begin(), sourcePairs.end(), pairs.begin());
        twoLinesPaired (drive, c, pairs.data());
        benchmark::DoNotOptimize (pairs.data());
    }
    perSample (state);
}

std::string processorModel()
{
    std::ifstream info ("/proc/cpuinfo");
    for (std::string line; std::getline (info, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);
    return "unknown";
}
} // namespace

BENCHMARK (scalar)->Name ("drive/float/oneLine")->MinTime (0.5);
BENCHMARK (pair)->Name ("drive/Float4/twoLines")->MinTime (0.5);
BENCHMARK (paired)->Name ("drive/Float4/twoLinesPaired")->MinTime (0.5);
BENCHMARK (pairOneByOne)->Name ("drive/Float4/twoLinesOneByOne")->MinTime (0.5);
BENCHMARK (pairMoving)->Name ("drive/Float4/twoLinesAmountMoving")->MinTime (0.5);
BENCHMARK (eight)->Name ("drive/Float8/eightLanes")->MinTime (0.5);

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
