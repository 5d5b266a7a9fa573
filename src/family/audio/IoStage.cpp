#include "family/audio/IoStage.h"

#include "family/dsp/Multiversion.h"
#include "family/dsp/Vectors.h"
#include "family/state/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace family
{
namespace
{
constexpr int historyMask = IoStage::historySize - 1;
constexpr float unityTolerance = 1.0e-6f;
constexpr double silentPower = 1.0e-7;
constexpr double powerFloor = 1.0e-12;
constexpr float matchLimitDb = 24.0f;
constexpr float bypassFadeSeconds = 0.008f;
constexpr float clipLevel = 1.0f;
constexpr float flatLevel = 0.9995f;

int stageChannels (const juce::AudioBuffer<float>& buffer) noexcept
{
    return std::min (buffer.getNumChannels(), 2);
}

// The largest magnitude in a block: several running maxima side by side, so the comparisons
// do not wait on each other.
float largestMagnitude (const float* x, int numSamples) noexcept
{
    using dsp::Float4, dsp::load, dsp::magnitude;
    Float4 a = {}, b = {}, c = {}, d = {};
    int k = 0;
    for (; k + 16 <= numSamples; k += 16)
    {
        const Float4 v0 = magnitude (load<Float4> (x + k)), v1 = magnitude (load<Float4> (x + k + 4));
        const Float4 v2 = magnitude (load<Float4> (x + k + 8)), v3 = magnitude (load<Float4> (x + k + 12));
        a = a > v0 ? a : v0;
        b = b > v1 ? b : v1;
        c = c > v2 ? c : v2;
        d = d > v3 ? d : v3;
    }
    a = a > b ? a : b;
    c = c > d ? c : d;
    a = a > c ? a : c;
    // Across the lanes in vectors too: a chain of scalar maxima would wait on every step.
    b = __builtin_shufflevector (a, a, 2, 3, 0, 1);
    a = a > b ? a : b;
    b = __builtin_shufflevector (a, a, 1, 0, 3, 2);
    a = a > b ? a : b;
    float largest = a[0];
    for (; k < numSamples; ++k)
        largest = std::max (largest, std::abs (x[k]));
    return largest;
}
} // namespace

//==============================================================================
IoStage::IoStage()
{
    for (auto& h : dryHistory)
        h.assign ((size_t) historySize, 0.0f);
}

void IoStage::bindParameters (const std::atomic<float>* inGain, const std::atomic<float>* outGain,
                              const std::atomic<float>* match, const std::atomic<float>* bypass) noexcept
{
    inGainValue = inGain;
    outGainValue = outGain;
    matchValue = match;
    bypassValue = bypass;
}

void IoStage::prepare (double newSampleRate)
{
    truePeakOn.store (truePeakPreferred());
    sampleRate = newSampleRate;
    for (auto& h : dryHistory)
        std::memset (h.data(), 0, h.size() * sizeof (float)); // one call: fuzzing builds trace every step of a loop
    historyPos = 0;
    historySilentFor = historySize;
    bypassOnThisBlock = isBypassOn();
    bypassFade = bypassOnThisBlock ? 1.0f : 0.0f;
    inWeigher.clearState();
    outWeigher.clearState();
    matchDb = 0.0f;
    inAverage = 0.0;
    outAverage = 0.0;
    averaging = false;
    lastInGain = gainOf (inGainNow, inGainValue);
    lastOutGain = gainOf (outGainNow, outGainValue);
    matchShown.store (0.0f, std::memory_order_relaxed);
}

bool IoStage::isBypassOn() const noexcept
{
    return bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) > 0.5f;
}

float IoStage::gainOf (GainOfDecibels& gain, const std::atomic<float>* decibels) noexcept
{
    if (decibels == nullptr)
        return 1.0f;
    return gain ([] (float db) { return juce::Decibels::decibelsToGain (db); }, decibels->load (std::memory_order_relaxed));
}

namespace
{
// A silent block is read whole on every call of a sleeping instance: in the widest vectors the
// processor has.
FAMILY_WIDEST_VECTORS
bool isSilentWide (const float* x, int numSamples) noexcept
{
    return dsp::isSilent (x, numSamples);
}
} // namespace

bool IoStage::isSilent (const juce::AudioBuffer<float>& mainBus) noexcept
{
    for (int ch = 0; ch < mainBus.getNumChannels(); ++ch)
        if (! isSilentWide (mainBus.getReadPointer (ch), mainBus.getNumSamples()))
            return false;
    return true;
}

void IoStage::applyGainRamp (juce::AudioBuffer<float>& buffer, float& lastGain, float newGain, bool silent) noexcept
{
    if (std::abs (lastGain - 1.0f) < unityTolerance && std::abs (newGain - 1.0f) < unityTolerance)
    {
        lastGain = 1.0f;
        return;
    }
    // Zero times any gain is the same zero.
    if (silent)
    {
        lastGain = newGain;
        return;
    }
    rampGain (buffer, lastGain, newGain);
}

void IoStage::rampGain (juce::AudioBuffer<float>& buffer, float& lastGain, float newGain) noexcept
{
    // The gain accumulates once per sample, a stretch at a time, and serves every channel.
    constexpr int stretch = 64;
    const int numSamples = buffer.getNumSamples();
    const float increment = (newGain - lastGain) / (float) numSamples;
    float gain = lastGain;
    float gains[stretch];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int length = std::min (stretch, numSamples - start);
        for (int k = 0; k < length; ++k)
        {
            gains[k] = gain;
            gain += increment;
        }
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* x = buffer.getWritePointer (ch) + start;
            for (int k = 0; k < length; ++k)
                x[k] *= gains[k];
        }
    }
    lastGain = newGain;
}

float IoStage::drySample (int channel, int sample) const noexcept
{
    return dryHistory[(size_t) channel][(size_t) ((dryReadStart + sample) & historyMask)];
}

void IoStage::storeDryHistory (const juce::AudioBuffer<float>& mainBus, int latencySamples, bool silent) noexcept
{
    bypassOnThisBlock = isBypassOn();
    blockStart = historyPos;
    const int numSamples = mainBus.getNumSamples();
    // Zeros over a history of zeros change nothing.
    const bool unchanged = silent && historySilentFor >= historySize;
    historySilentFor = silent ? std::min (historySize, historySilentFor + numSamples) : 0;
    const int channelsToStore = unchanged ? 0 : stageChannels (mainBus);
    for (int ch = 0; ch < channelsToStore; ++ch)
    {
        // Copied in runs up to the end of the ring; a block longer than the ring keeps its end.
        const float* x = mainBus.getReadPointer (ch);
        float* history = dryHistory[(size_t) ch].data();
        for (int done = 0; done < numSamples;)
        {
            const int at = (historyPos + done) & historyMask;
            const int run = std::min (numSamples - done, historySize - at);
            std::copy (x + done, x + done + run, history + at);
            done += run;
        }
    }
    dryReadStart = (historyPos - std::clamp (latencySamples, 0, maxLatency)) & historyMask;
    historyPos = (historyPos + numSamples) & historyMask;
}

void IoStage::runFullBypass (juce::AudioBuffer<float>& mainBus) noexcept
{
    for (int ch = 0; ch < stageChannels (mainBus); ++ch)
    {
        float* x = mainBus.getWritePointer (ch);
        for (int k = 0; k < mainBus.getNumSamples(); ++k)
            x[k] = drySample (ch, k);
    }
    feedMeter (inTap, mainBus);
    feedMeter (outTap, mainBus);
    matchShown.store (0.0f, std::memory_order_relaxed);
}

void IoStage::processInputSide (juce::AudioBuffer<float>& mainBus, bool silent) noexcept
{
    const float inGain = gainOf (inGainNow, inGainValue);

    // The output average follows an input-gain change at once, so the correction accounts
    // for the new gain in this block instead of catching up over a second.
    if (averaging && lastInGain > unityTolerance && std::abs (inGain - lastInGain) > unityTolerance)
    {
        const double ratio = (double) inGain / (double) lastInGain;
        outAverage *= ratio * ratio;
    }

    // The history keeps this block's input as it came in, so the output side can weigh it
    // together with the output; only a block longer than the history is weighed here.
    inputWeighed = mainBus.getNumSamples() > historySize;
    if (inputWeighed && measuresLoudness())
        inputPower = inWeigher.power (mainBus, sampleRate);
    applyGainRamp (mainBus, lastInGain, inGain, silent);
    feedMeter (inTap, mainBus, silent);
}

void IoStage::updateMatch (double inPower, double outPower, int numSamples) noexcept
{
    const double dt = numSamples / sampleRate;
    if (! averaging)
    {
        inAverage = inPower;
        outAverage = std::max (outPower, powerFloor);
        averaging = true;
    }
    else
    {
        const double a = 1.0 - std::exp (-dt); // one-second averages
        inAverage += a * (inPower - inAverage);
        outAverage += a * (outPower - outAverage);
    }

    const float target = std::clamp ((float) (10.0 * std::log10 (inAverage / std::max (outAverage, powerFloor))),
                                     -matchLimitDb, matchLimitDb);
    const double b = 1.0 - std::exp (-4.0 * dt); // quarter-second glide
    matchDb = (float) (matchDb + b * (target - matchDb));
}

void IoStage::crossfadeToDry (juce::AudioBuffer<float>& mainBus) noexcept
{
    const float aim = bypassOnThisBlock ? 1.0f : 0.0f;
    const float step = 1.0f / ((float) sampleRate * bypassFadeSeconds);
    const int channels = stageChannels (mainBus);
    for (int k = 0; k < mainBus.getNumSamples(); ++k)
    {
        bypassFade += std::clamp (aim - bypassFade, -step, step);
        for (int ch = 0; ch < channels; ++ch)
        {
            float& x = mainBus.getWritePointer (ch)[k];
            x = x * (1.0f - bypassFade) + drySample (ch, k) * bypassFade;
        }
    }
}

void IoStage::measureLoudness (const juce::AudioBuffer<float>& mainBus) noexcept
{
    double outputPower = 0.0;
    if (inputWeighed)
    {
        outputPower = outWeigher.power (mainBus, sampleRate);
    }
    else
    {
        const float* const ring[] = { dryHistory[0].data(), dryHistory[1].data() };
        Weigher::powers (inWeigher, ring, blockStart, historyMask, outWeigher, mainBus, sampleRate, inputPower, outputPower);
    }

    // Near-silent input leaves the measurement where it stands.
    if (inputPower >= silentPower)
        updateMatch (inputPower, outputPower, mainBus.getNumSamples());
}

void IoStage::processOutputSide (juce::AudioBuffer<float>& mainBus, bool silent) noexcept
{
    // The measurement runs whether or not the match is applied, so it is ready when switched on.
    if (measuresLoudness())
        measureLoudness (mainBus);

    const bool matchOn = matchValue != nullptr && matchValue->load (std::memory_order_relaxed) > 0.5f;

    float outGain = gainOf (outGainNow, outGainValue);
    if (matchOn)
        outGain *= juce::Decibels::decibelsToGain (matchDb);
    applyGainRamp (mainBus, lastOutGain, outGain, silent);

    if (bypassOnThisBlock || bypassFade > 0.0f)
    {
        crossfadeToDry (mainBus);
        silent = false; // the dry sound may come from before this block
    }

    feedMeter (outTap, mainBus, silent);
    matchShown.store (matchOn ? matchDb : 0.0f, std::memory_order_relaxed);
}

//==============================================================================
// The audio thread's side of a tap: a load and a store, no lock (the meter takes with an exchange).
void IoStage::raisePeak (MeterTap& tap, int channel, float blockPeak) noexcept
{
    auto& peak = tap.peak[(size_t) channel];
    peak.store (std::max (peak.load (std::memory_order_relaxed), blockPeak), std::memory_order_relaxed);
}

void IoStage::countSamples (MeterTap& tap, int numSamples) noexcept
{
    tap.samples.store (tap.samples.load (std::memory_order_relaxed) + std::max (numSamples, 0), std::memory_order_relaxed);
}

void IoStage::feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer, bool silent) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int channels = stageChannels (buffer);
    tap.channels.store (channels, std::memory_order_relaxed);

    if (silent)
    {
        // Silence raises no peak, clips nothing and ends any flat run; an interpolator that holds
        // only silence finds none between its samples either. (A path of its own: the full one
        // costs a sleeping instance a tenth of its time.)
        const bool truePeak = truePeakOn.load (std::memory_order_relaxed);
        for (int ch = 0; ch < channels; ++ch)
        {
            tap.flatRun[(size_t) ch] = 0;
            auto& oversampler = tap.oversamplers[(size_t) ch];
            if (truePeak && ! oversampler.holdsSilence())
                raisePeak (tap, ch, oversampler.pushBlock (buffer.getReadPointer (ch), numSamples));
        }
        countSamples (tap, numSamples);
        return;
    }

    bool clipped = false;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        const bool truePeak = truePeakOn.load (std::memory_order_relaxed);
        auto& oversampler = tap.oversamplers[(size_t) ch];
        int& flatRun = tap.flatRun[(size_t) ch];
        float blockPeak = 0.0f;

        const float loudest = largestMagnitude (x, numSamples);

        if (loudest < flatLevel)
        {
            // Nothing near full scale: no clip, and any flat run ends here.
            flatRun = 0;
            blockPeak = loudest;
        }
        else
        {
            for (int k = 0; k < numSamples; ++k)
            {
                // Above full scale clips at once; a run flat at full scale clips from its third sample.
                const float magnitude = std::abs (x[k]);
                if (magnitude > clipLevel)
                    clipped = true;
                else if (magnitude >= flatLevel)
                    clipped = (flatRun++ >= 2) || clipped;
                else
                    flatRun = 0;
            }
            blockPeak = loudest;
        }

        if (truePeak)
            blockPeak = std::max (blockPeak, oversampler.pushBlock (x, numSamples));
        raisePeak (tap, ch, blockPeak);
    }

    countSamples (tap, numSamples);
    if (clipped)
        tap.clip.store (true, std::memory_order_relaxed);
}
} // namespace family
