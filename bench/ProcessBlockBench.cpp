// Cost of the audio callback per stereo frame; 48 kHz in 512-sample blocks unless a benchmark's
// name gives its rate and block size.
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "family/audio/TruePeak.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double standardRate = 48000.0;
constexpr int standardBlock = 512;

struct Bench
{
    explicit Bench (double sampleRate = standardRate, int blockSize = standardBlock)
        : rate (sampleRate), block (blockSize)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
    }

    void set (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Fresh input every block, so the loop never feeds on the bench's own output.
    void processNextBlock (bool echoOnly = false)
    {
        const int offset = (position++ % 64) * block;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, block);
        if (echoOnly)
            processor.processMain (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    void setWorstCase()
    {
        set (ids::highpass, 200.0f);
        set (ids::lowpass, 3000.0f);
        set (ids::tone, -60.0f);
        set (ids::feedback, 100.0f);
        set (ids::stereo, 2.0f);
        set (ids::sync, 0.0f);
    }

    // Automation: the time and the mix move on every block.
    void automateTimeAndMix()
    {
        ++automation;
        set (ids::time, 300.0f + (float) (automation % 200));
        set (ids::mix, 20.0f + (float) (automation % 60));
    }

    void processSilentBlock()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double rate;
    const int block;
    EchoAudioProcessor processor;
    juce::AudioBuffer<float> source { 2, 64 * block };
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    int position = 0;
    int automation = 0;
};

void report (benchmark::State& state, const Bench& bench)
{
    const auto frames = (double) state.iterations() * bench.block;
    // Shown with an SI prefix: "7.8n" is 7.8 ns per stereo frame.
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / bench.rate, benchmark::Counter::kIsRate);
}

void echoOnly (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    for (auto _ : state)
        bench.processNextBlock (true);
    report (state, bench);
}

// Arguments: sample rate, block size.
void defaultSettings (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench ((double) state.range (0), (int) state.range (1));
    for (auto _ : state)
        bench.processNextBlock();
    report (state, bench);
}

void gainsMoving (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    int n = 0;
    for (auto _ : state)
    {
        ++n;
        bench.set (ids::inGain, (float) (n % 7) - 3.0f);
        bench.set (ids::outGain, 2.0f - (float) (n % 5));
        bench.processNextBlock();
    }
    report (state, bench);
}

// A second of noise, then half a minute of silence, over and over: the repeats decay through
// the range where subnormal numbers would slow the loop, the weighers and the meters down, and
// once they have died away exactly the instance sleeps for the rest of the half minute.
void signalThenSilence (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    bench.set (ids::sync, 0.0f);
    bench.set (ids::time, 50.0f);
    const int signalBlocks = (int) (bench.rate / bench.block);
    const int cycleBlocks = 30 * signalBlocks;
    int n = 0;
    for (auto _ : state)
    {
        if (n++ % cycleBlocks < signalBlocks)
            bench.processNextBlock();
        else
            bench.processSilentBlock();
    }
    report (state, bench);
}

// A fresh instance at its defaults that only ever hears exact silence: once its first glide has
// settled it sleeps. Arguments: sample rate, block size.
void silentDefaults (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench ((double) state.range (0), (int) state.range (1));
    while (! bench.processor.loop.slept())
        bench.processSilentBlock();
    for (auto _ : state)
        bench.processSilentBlock();
    state.counters["asleep"] = bench.processor.loop.slept() ? 1.0 : 0.0;
    report (state, bench);
}

// How long after the sound stops an instance falls asleep: a second of noise, then silence until
// it does (two hours at most), at the defaults (argument 0) and at the longest time with the
// feedback given as the argument (2 s, no filters). Counted in seconds of audio; the time the
// run takes is not the point.
void secondsToSleep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    for (auto _ : state)
    {
        Bench bench;
        if (state.range (0) != 0)
        {
            bench.set (ids::sync, 0.0f);
            bench.set (ids::time, 2000.0f);
            bench.set (ids::feedback, (float) state.range (0));
        }
        for (int b = 0; b < (int) (bench.rate / bench.block); ++b)
            bench.processNextBlock();
        long long silentBlocks = 0;
        const long long atMost = (long long) (2.0 * 3600.0 * bench.rate / bench.block);
        while (! bench.processor.loop.slept() && silentBlocks < atMost)
        {
            bench.processSilentBlock();
            ++silentBlocks;
        }
        state.counters["seconds_to_sleep"] = (double) silentBlocks * bench.block / bench.rate;
        state.counters["asleep"] = bench.processor.loop.slept() ? 1.0 : 0.0;
    }
}

// The defaults with the ducker and the motion on (arguments: duck and motion in %): the motion
// moves the delays on every sample, so the loop runs its per-sample path.
void duckAndMotion (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    bench.set (ids::duck, (float) state.range (0));
    bench.set (ids::motion, (float) state.range (1));
    for (auto _ : state)
        bench.processNextBlock();
    report (state, bench);
}

// Everything on the loop's added path at once: duck, motion, drive and diffusion at 50 % (the
// argument: the block size, at 48 kHz).
void allAtHalf (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench (48000.0, (int) state.range (0));
    for (const char* id : { ids::duck, ids::motion, ids::drive, ids::diffusion })
        bench.set (id, 50.0f);
    for (auto _ : state)
        bench.processNextBlock();
    report (state, bench);
}

void truePeak (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    bench.processor.io.setTruePeakMode (true);
    for (auto _ : state)
        bench.processNextBlock();
    report (state, bench);
}

// Both loop filters on, tone -60 %, feedback 100 %, Wide, time and mix automated every block.
void runWorstCase (benchmark::State& state, bool echoOnly, bool truePeakMeters)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    bench.setWorstCase();
    bench.processor.io.setTruePeakMode (truePeakMeters);
    for (auto _ : state)
    {
        bench.automateTimeAndMix();
        bench.processNextBlock (echoOnly);
    }
    report (state, bench);
}

// One channel's true-peak interpolator alone, 512 samples at a time, in the version for each
// vector unit this processor can run (0 portable, 1 AVX2, 2 AVX-512).
void truePeakVersion (benchmark::State& state)
{
    const auto unit = (family::dsp::VectorUnit) state.range (0);
    if (! family::dsp::canRun (unit))
    {
        state.SkipWithError ("this processor cannot run that version");
        return;
    }
    family::TruePeak interpolator (unit);
    std::vector<float> x (512);
    juce::Random random (2);
    for (auto& v : x)
        v = random.nextFloat() - 0.5f;
    for (auto _ : state)
        benchmark::DoNotOptimize (interpolator.pushBlock (x.data(), (int) x.size()));
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * (double) x.size(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void echoOnlyWorstCase (benchmark::State& state) { runWorstCase (state, true, false); }
void worstCase (benchmark::State& state) { runWorstCase (state, false, state.range (0) != 0); }
} // namespace

BENCHMARK (echoOnly)->Name ("processMain/default")->MinTime (1.0);
BENCHMARK (echoOnlyWorstCase)->Name ("processMain/worstCase")->MinTime (1.0);
BENCHMARK (defaultSettings)
    ->Name ("processBlock/default")
    ->ArgsProduct ({ { 48000, 96000 }, { 32, 64, 128, 256, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->MinTime (1.0);
BENCHMARK (signalThenSilence)->Name ("processBlock/signalThenSilence")->MinTime (3.0);
BENCHMARK (silentDefaults)
    ->Name ("processBlock/silentDefaults")
    ->ArgsProduct ({ { 48000 }, { 32, 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->MinTime (1.0);
BENCHMARK (secondsToSleep)
    ->Name ("sleep/afterSignal")
    ->Arg (0)
    ->Arg (99)
    ->Arg (100)
    ->ArgName ("feedback")
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
BENCHMARK (gainsMoving)->Name ("processBlock/gainsMoving")->MinTime (1.0);
BENCHMARK (duckAndMotion)
    ->Name ("processBlock/duckAndMotion")
    ->Args ({ 50, 0 })
    ->Args ({ 0, 50 })
    ->Args ({ 50, 50 })
    ->ArgNames ({ "duck", "motion" })
    ->MinTime (1.0);
BENCHMARK (allAtHalf)
    ->Name ("processBlock/duckMotionDriveDiffusion")
    ->Arg (64)
    ->Arg (512)
    ->ArgName ("block")
    ->MinTime (1.0);
BENCHMARK (truePeak)->Name ("processBlock/truePeak")->MinTime (1.0);
BENCHMARK (truePeakVersion)->Name ("truePeak/version")->DenseRange (0, 2)->ArgName ("unit")->MinTime (0.5);
BENCHMARK (worstCase)->Name ("processBlock/worstCase")->Arg (0)->Arg (1)->ArgName ("truePeak")->MinTime (1.0);

BENCHMARK_MAIN();
