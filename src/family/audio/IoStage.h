#pragma once

#include "family/audio/MeterTap.h"
#include "family/audio/Weigher.h"
#include "family/dsp/LastResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>
#include <vector>

namespace family
{
// The stage the family's plug-ins wrap around their own processing: input and output gain
// ramps, a gain-match measurement (applied only when the plug-in has a match parameter,
// ids::gainMatch of IoIds.h), a bypass that crossfades to the dry input over 8 ms and then stops
// the processing, and the input and output meter taps. A parameter the plug-in does not define
// (bound as null) switches its feature off.
//
// process() runs one block: the dry history, then either the full bypass or the input side,
// the plug-in's own processing and the output side.
class IoStage
{
public:
    static constexpr int historySize = 65536;
    static constexpr int maxLatency = 32768;

    IoStage();

    void bindParameters (const std::atomic<float>* inGain, const std::atomic<float>* outGain,
                         const std::atomic<float>* match, const std::atomic<float>* bypass) noexcept;

    void prepare (double newSampleRate);

    // What one read of the stage's channels finds: whether every sample is exactly zero, and the
    // largest magnitude of each of the first two (the meters' channels).
    struct BusLevel
    {
        bool silent = true;
        std::array<float, 2> peak {};
    };

    // One block around the plug-in's processing, which works on the whole buffer; the stage works
    // on its first `mainInputs` channels. Blocks without samples or channels go to the
    // processing alone.
    // `inputs`, one per main channel, is where the block's input is when the caller has not put it
    // into the buffer yet: the stage copies it in as it reads it, and no separate pass copies it
    // first. (An input may be its own channel of the buffer.)
    template <typename Processing>
    void process (juce::AudioBuffer<float>& buffer, int mainInputs, int latencySamples, Processing&& processing,
                  const float* const* inputs = nullptr) noexcept
    {
        // The buffer's own channel pointers: a buffer made to refer to them would copy them and
        // free its empty storage again on every block.
        const Bus mainBus { buffer.getArrayOfWritePointers(), std::min (mainInputs, buffer.getNumChannels()),
                            buffer.getNumSamples() };
        if (mainBus.numSamples <= 0 || mainBus.numChannels <= 0)
        {
            BusLevel unused;
            runProcessing (processing, unused);
            return;
        }

        // Exact silence passes every gain and meter unchanged: each step skips its arithmetic on it.
        BusLevel input;
        takeInput (mainBus, inputs, latencySamples, input);
        inputSilent = input.silent;
        // Gains at one and staying there, nothing to fade and no match, as mostly: each side only
        // feeds its meter, with the levels its one read found.
        if (sidesOnlyMeter())
        {
            feedMeter (inTap, mainBus, input);
            BusLevel output;
            if (! runProcessing (processing, output))
                measureLevel (mainBus, output);
            feedMeter (outTap, mainBus, output);
            matchShown.store (0.0f, std::memory_order_relaxed);
            return;
        }
        processAroundFully (mainBus, input, processing);
    }

    // What a processing can tell of the block it gives back, saving the stage a read of it: one
    // that takes a BusLevel and returns true has filled it in with the level of what it wrote; one
    // that takes nothing and returns true has given exact silence. False, or nothing, leaves the
    // block to be read. True when `output` holds the block's level.
    template <typename Processing>
    static bool runProcessing (Processing& processing, BusLevel& output) noexcept
    {
        if constexpr (std::is_invocable_v<Processing&, BusLevel&>)
        {
            return processing (output);
        }
        else if constexpr (std::is_same_v<std::invoke_result_t<Processing&>, bool>)
        {
            if (! processing())
                return false;
            output = {};
            return true;
        }
        else
        {
            processing();
            return false;
        }
    }

    // During the processing: whether this block came in as exact silence (on every channel).
    bool blockInputIsSilent() const noexcept { return inputSilent; }

    // The channels of a block the stage works on, as the caller's own channel pointers.
    template <typename Sample>
    struct Channels
    {
        Sample* const* channels;
        int numChannels;
        int numSamples;

        operator Channels<const Sample>() const noexcept { return { channels, numChannels, numSamples }; }
    };
    using Bus = Channels<float>;
    using ReadBus = Channels<const float>;
    static ReadBus busOf (const juce::AudioBuffer<float>& buffer) noexcept
    {
        return { buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples() };
    }

    // Filled in place, not returned: a flag and two peaks come back from a call in one register
    // that the caller would have to assemble through memory, which stalls the next read of it.
    static void measureLevel (ReadBus bus, BusLevel& level) noexcept;
    static void measureLevel (const juce::AudioBuffer<float>& buffer, BusLevel& level) noexcept
    {
        measureLevel (busOf (buffer), level);
    }
    static BusLevel levelOf (const juce::AudioBuffer<float>& buffer) noexcept
    {
        BusLevel level;
        measureLevel (buffer, level);
        return level;
    }

    // `silent`: the caller knows every sample is exactly zero.
    void feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer, bool silent = false) noexcept;
    // With the block's level known already.
    void feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer, const BusLevel& level) noexcept
    {
        feedMeter (tap, busOf (buffer), level);
    }
    // Inline for the usual block, whose peaks are all its meter needs (see feedMeterFully).
    void feedMeter (MeterTap& tap, ReadBus bus, const BusLevel& level) noexcept
    {
        if (level.silent)
        {
            feedSilence (tap, bus);
            return;
        }
        if (! peaksAreAllTheMeterNeeds (level))
        {
            feedMeterFully (tap, bus, level);
            return;
        }
        const int channels = std::min (bus.numChannels, 2);
        tap.channels.store (channels, std::memory_order_relaxed);
        for (int ch = 0; ch < channels; ++ch)
        {
            tap.flatRun[(size_t) ch] = 0;
            raisePeak (tap, ch, level.peak[(size_t) ch]);
        }
        countSamples (tap, bus.numSamples);
    }

    // Where the meters take their levels.
    MeterTap& inputTap() noexcept { return inTap; }
    MeterTap& outputTap() noexcept { return outTap; }

    // Whether the meter taps measure true peak (between the samples) rather than sample peak.
    // prepare() takes the saved preference; the meters switch it from the message thread.
    bool truePeakMode() const noexcept { return truePeakOn.load(); }
    void setTruePeakMode (bool on) noexcept { truePeakOn.store (on); }

    // Whether the plug-in bound a match parameter: only then is the match measured and applied.
    bool offersMatch() const noexcept { return matchValue != nullptr; }
    // The match correction as measured, and as the strip should show it (0 while not applied).
    float measuredMatchDb() const noexcept { return matchDb; }
    float shownMatchDb() const noexcept { return matchShown.load(); }

    // Where the next block's input goes in the dry history.
    int historyPosition() const noexcept { return historyPos; }
    const Weigher& inputWeigher() const noexcept { return inWeigher; }
    const Weigher& outputWeigher() const noexcept { return outWeigher; }

private:
    // The rest of process(), out of line: the usual block's path above keeps to registers.
    template <typename Processing>
    [[gnu::noinline]] void processAroundFully (Bus mainBus, const BusLevel& input, Processing& processing) noexcept
    {
        if (isFullyBypassed())
        {
            runFullBypass (mainBus);
            return;
        }
        // Silence at gains that stay where they are: the input side only feeds its meter, and the
        // output side too, when the processing gives silence back.
        const bool quiet = input.silent && gainsRestOnSilence();
        if (quiet)
            feedSilence (inTap, mainBus);
        else
            processInputSide (mainBus, input);
        BusLevel output;
        const bool outputSilent = runProcessing (processing, output) && output.silent;
        if (quiet && outputSilent)
            feedSilence (outTap, mainBus);
        else
            processOutputSide (mainBus, outputSilent);
    }

    bool isBypassOn() const noexcept;
    // Sample-peak meters and nothing near full scale: no clip to look for, and any flat run ends.
    bool peaksAreAllTheMeterNeeds (const BusLevel& level) const noexcept
    {
        return std::max (level.peak[0], level.peak[1]) < flatLevel && ! truePeakOn.load (std::memory_order_relaxed);
    }
    static constexpr float flatLevel = 0.9995f; // a sample at least this loud counts as full scale
    // Whether each side would leave its samples as they are and only feed its meter: no bypass
    // on or fading, no match, and both gains at exactly one and staying there.
    bool sidesOnlyMeter() const noexcept
    {
        return ! bypassOnThisBlock && bypassFade == 0.0f && ! offersMatch() && gainRestsAtOne (lastInGain, inGainValue)
            && gainRestsAtOne (lastOutGain, outGainValue);
    }
    static bool gainRestsAtOne (float lastGain, const std::atomic<float>* decibels) noexcept
    {
        return lastGain == 1.0f && (decibels == nullptr || decibels->load (std::memory_order_relaxed) == 0.0f);
    }
    void feedMeterFully (MeterTap& tap, ReadBus bus, const BusLevel& level) noexcept;
    bool isFullyBypassed() const noexcept { return bypassOnThisBlock && bypassFade >= 1.0f; }

    // Reads the block (from `inputs` into the bus, if given) into the dry history and gives its
    // level. Also takes the bypass switch for the block, so every step of it sees the same setting.
    void takeInput (Bus mainBus, const float* const* inputs, int latencySamples, BusLevel& level) noexcept;
    // The block at the history's current position, in runs where the ring wraps.
    void storeDryHistory (ReadBus mainBus) noexcept;
    void runFullBypass (Bus mainBus) noexcept;
    void processInputSide (Bus mainBus, const BusLevel& input) noexcept;
    // Whether a side that sees silence would do no more than feed its meter: no bypass fading, no
    // match, and both gains already where such a block leaves them.
    bool gainsRestOnSilence() noexcept;
    // A meter's share of a block of exact silence.
    void feedSilence (MeterTap& tap, ReadBus bus) noexcept;
    // `knownSilent`: the processing said it gave exact silence.
    void processOutputSide (Bus mainBus, bool knownSilent) noexcept;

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
    MeterTap inTap, outTap;
    std::array<std::vector<float>, 2> dryHistory;
    int historyPos = 0;
    float bypassFade = 0.0f;
    std::atomic<bool> truePeakOn { false };
    Weigher inWeigher, outWeigher;

    // A gain parameter's value as a factor (1 without the parameter).
    using GainOfDecibels = dsp::LastResult<float, float>;
    static float gainOf (GainOfDecibels& gain, const std::atomic<float>* decibels) noexcept;
    GainOfDecibels inGainNow, outGainNow;
    // The audio thread's side of a tap: a load and a store, no lock (the meter takes with an exchange).
    static void raisePeak (MeterTap& tap, int channel, float blockPeak) noexcept
    {
        auto& peak = tap.peak[(size_t) channel];
        peak.store (std::max (peak.load (std::memory_order_relaxed), blockPeak), std::memory_order_relaxed);
    }
    static void countSamples (MeterTap& tap, int numSamples) noexcept
    {
        tap.samples.store (tap.samples.load (std::memory_order_relaxed) + std::max (numSamples, 0),
                           std::memory_order_relaxed);
    }
    // Whether a block whose peak reaches the flat level clips, carrying the flat run along.
    [[gnu::noinline]] static bool scanForClips (const float* x, int numSamples, int& flatRun) noexcept;
    // The bus as a buffer referring to its channels, for the weighers.
    static juce::AudioBuffer<float> bufferOf (Bus bus) noexcept
    {
        return { bus.channels, bus.numChannels, bus.numSamples };
    }
    // Inline: at unity gain, or on silence, it only takes the new gain; the ramp itself is not.
    // True when it changed the samples, whose level it then gives.
    [[gnu::always_inline]] static inline bool applyGainRamp (Bus bus, float& lastGain, float newGain, bool silent,
                                                             BusLevel& level) noexcept;
    static void rampGain (Bus bus, float& lastGain, float newGain, BusLevel& level) noexcept;
    float drySample (int channel, int sample) const noexcept;
    void updateMatch (double inputPower, double outputPower, int numSamples) noexcept;
    void measureLoudness (Bus mainBus) noexcept;

    // Only a plug-in with a match switch can ever apply or show the measurement; without one,
    // weighing would change no sample and no published value, so it is left out.
    bool measuresLoudness() const noexcept { return offersMatch(); }
    void crossfadeToDry (Bus mainBus) noexcept;

    bool bypassOnThisBlock = false;
    int dryReadStart = 0;      // where this block's dry input starts in the history
    double inputPower = 0.0;   // weighted power of this block's input, before the input gain
    bool inputWeighed = false; // measured already, or left for the output side to do with its own
    int blockStart = 0;        // where this block's input starts in the history
    int historySilentFor = 0;  // zeros in a row at the end of the history (up to its size)
    bool inputSilent = false;
};
} // namespace family
