// Cost of the audio callback per stereo frame at 48 kHz in 512-sample blocks.
#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Bench
{
    Bench()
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
    void processNextBlock()
    {
        const int offset = (position++ % 64) * block;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, block);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    EchoAudioProcessor processor;
    juce::AudioBuffer<float> source { 2, 64 * block };
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    int position = 0;
};

void report (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * block;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

void defaultSettings (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    for (auto _ : state)
        bench.processNextBlock();
    report (state);
}

void worstCase (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Bench bench;
    bench.set (ids::highpass, 200.0f);
    bench.set (ids::lowpass, 3000.0f);
    bench.set (ids::tone, -60.0f);
    bench.set (ids::feedback, 100.0f);
    bench.set (ids::stereo, 2.0f);
    bench.set (ids::sync, 0.0f);
    int n = 0;
    for (auto _ : state)
    {
        // Automation: the time and the mix move on every block.
        ++n;
        bench.set (ids::time, 300.0f + (float) (n % 200));
        bench.set (ids::mix, 20.0f + (float) (n % 60));
        bench.processNextBlock();
    }
    report (state);
}
} // namespace

BENCHMARK (defaultSettings)->Name ("processBlock/default")->MinTime (1.0);
BENCHMARK (worstCase)->Name ("processBlock/worstCase")->MinTime (1.0);

BENCHMARK_MAIN();
