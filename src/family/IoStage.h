#pragma once

#include "family/TruePeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace family
{
// The stage the family's plug-ins wrap around their own processing: input and output gain
// ramps, a gain-match measurement (applied only when the plug-in has a "gainMatch" parameter),
// a bypass that crossfades to the dry input over 8 ms and then stops the processing, and the
// input and output meter taps. A parameter the plug-in does not define switches its feature off.
//
// process() runs one block: the dry history, then either the full bypass or the input side,
// the plug-in's own processing and the output side.
class IoStage
{
public:
    // Where the audio thread leaves levels for a level meter, which takes them by exchange.
    struct MeterTap
    {
        std::array<std::atomic<float>, 2> peak { { 0.0f, 0.0f } };
        std::atomic<int> samples { 0 };
        std::atomic<int> channels { 2 };
        std::atomic<bool> clip { false };
        std::array<int, 2> flatRun { { 0, 0 } }; // samples in a row at full scale, per channel
        std::array<TruePeak, 2> oversamplers;
    };

    // K-weighting for loudness: a high shelf and a high-pass, in double precision, for up to
    // two channels.
    struct Weigher
    {
        using Coefficients = std::array<double, 5>; // b0, b1, b2, a1, a2
        using State = std::array<std::array<double, 2>, 2>;

        // Mean square of the weighted first one or two channels; state carries over.
        double power (const juce::AudioBuffer<float>& buffer, double sampleRate);

        // What power() gives for both weighers at once, for `channels` channels of `numSamples`
        // samples each: the input read from a ring (mask + 1 samples long) from `inputStart`,
        // the output from a buffer. The four filter recursions run side by side.
        static void powers (Weigher& input, const float* const* inputRing, int inputStart, int mask,
                            Weigher& output, const juce::AudioBuffer<float>& outputBuffer, double sampleRate,
                            double& inputPower, double& outputPower) noexcept;

        void designFor (double sampleRate);
        void flushTinyState() noexcept;
        void clearState() { stage1State = {}; stage2State = {}; }

        Coefficients stage1 { 1.0, 0.0, 0.0, 0.0, 0.0 };
        State stage1State {};
        Coefficients stage2 { 1.0, 0.0, 0.0, 0.0, 0.0 };
        State stage2State {};
        double rate = 0.0;

    private:
        void design (double sampleRate);
    };

    static constexpr int historySize = 65536;
    static constexpr int maxLatency = 32768;

    IoStage();

    void bindParameters (const std::atomic<float>* inGain, const std::atomic<float>* outGain,
                         const std::atomic<float>* match, const std::atomic<float>* bypass) noexcept;

    void prepare (double newSampleRate);

    // One block around the plug-in's processing, which works on the whole buffer; the stage works
    // on its first `mainInputs` channels. Blocks without samples or channels go to the
    // processing alone.
    template <typename Processing>
    void process (juce::AudioBuffer<float>& buffer, int mainInputs, int latencySamples, Processing&& processing) noexcept
    {
        const int channels = std::min (mainInputs, buffer.getNumChannels());
        if (buffer.getNumSamples() <= 0 || channels <= 0)
        {
            processing();
            return;
        }

        // Refers to the buffer's own channel storage: nothing is allocated.
        juce::AudioBuffer<float> mainBus (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
        storeDryHistory (mainBus, latencySamples);
        if (isFullyBypassed())
        {
            runFullBypass (mainBus);
            return;
        }
        processInputSide (mainBus);
        processing();
        processOutputSide (mainBus);
    }

    bool isBypassOn() const noexcept;
    bool isFullyBypassed() const noexcept { return bypassOnThisBlock && bypassFade >= 1.0f; }

    // Also takes the bypass switch for the block, so every step of it sees the same setting.
    void storeDryHistory (const juce::AudioBuffer<float>& mainBus, int latencySamples) noexcept;
    void runFullBypass (juce::AudioBuffer<float>& mainBus) noexcept;
    void processInputSide (juce::AudioBuffer<float>& mainBus) noexcept;
    void processOutputSide (juce::AudioBuffer<float>& mainBus) noexcept;

    void feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer) noexcept;

    double sampleRate = 44100.0;
    const std::atomic<float>* inGainValue = nullptr;
    const std::atomic<float>* outGainValue = nullptr;
    const std::atomic<float>* matchValue = nullptr;
    const std::atomic<float>* bypassValue = nullptr;
    double inAverage = 0.0, outAverage = 0.0;
    bool averaging = false;
    float matchDb = 0.0f;
    float lastInGain = 1.0f, lastOutGain = 1.0f;
    std::atomic<float> matchShown { 0.0f };
    MeterTap inputTap, outputTap;
    std::array<std::vector<float>, 2> dryHistory;
    int historyPos = 0;
    float bypassFade = 0.0f;
    std::atomic<bool> truePeakMode { false };
    Weigher inWeigher, outWeigher;

private:
    static float gainOf (const std::atomic<float>* decibels) noexcept;
    static void applyGainRamp (juce::AudioBuffer<float>& buffer, float& lastGain, float newGain) noexcept;
    float drySample (int channel, int sample) const noexcept;
    void updateMatch (double inputPower, double outputPower, int numSamples) noexcept;
    void measureLoudness (const juce::AudioBuffer<float>& mainBus) noexcept;

    // Only a plug-in with a match switch can ever apply or show the measurement; without one,
    // weighing would change no sample and no published value, so it is left out.
    bool measuresLoudness() const noexcept { return matchValue != nullptr; }
    void crossfadeToDry (juce::AudioBuffer<float>& mainBus) noexcept;

    bool bypassOnThisBlock = false;
    int dryReadStart = 0;     // where this block's dry input starts in the history
    double inputPower = 0.0;  // weighted power of this block's input, before the input gain
    bool inputWeighed = false; // measured already, or left for the output side to do with its own
    int blockStart = 0;        // where this block's input starts in the history
};
} // namespace family
