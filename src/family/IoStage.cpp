/*
 * Does the block work around a plug-in's own processing: it keeps the dry input in a ring, ramps
 * the gains, measures loudness, fades to the dry signal and feeds the meters. storeDryHistory
 * comes first in a block, because it samples the bypass switch and sets the ring positions the
 * later steps rely on. After the processing, the output side weighs the raw input from that ring
 * together with the processed output and turns the two powers into a slowly moving correction in
 * dB. Gains, fade, filter states and averages carry over between blocks until prepare resets them.
 */
#include "family/IoStage.h"

#include "family/Settings.h"
#include "family/WidestVectors.h"

#include <algorithm>
#include <cmath>

namespace family
{
namespace
{
// The ring length is a power of two, so masking wraps an index at either end: -200 & 65535 gives
// 65336.
constexpr int historyMask = IoStage::historySize - 1;
constexpr float unityTolerance = 1.0e-6f;
// A mean square of 1e-7 is -70 dB; below it the match holds still, so pauses do not pull on the
// averages.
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
    // Sixteen samples per turn go into four 4-lane maxima. They are copied with memcpy, so x needs
    // no alignment, and masking off the sign bit gives the magnitude. Up to 15 leftover samples go
    // one at a time, and an empty block gives 0.
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef int Int4 __attribute__ ((vector_size (16)));
    Float4 a = {}, b = {}, c = {}, d = {};
    int k = 0;
    for (; k + 16 <= numSamples; k += 16)
    {
        Float4 v[4];
        __builtin_memcpy (v, x + k, sizeof (v));
        const auto magnitude = [] (Float4 f) { return (Float4) ((Int4) f & 0x7fffffff); };
        a = a > magnitude (v[0]) ? a : magnitude (v[0]);
        b = b > magnitude (v[1]) ? b : magnitude (v[1]);
        c = c > magnitude (v[2]) ? c : magnitude (v[2]);
        d = d > magnitude (v[3]) ? d : magnitude (v[3]);
    }
    a = a > b ? a : b;
    c = c > d ? c : d;
    a = a > c ? a : c;
    float largest = std::max (std::max (a[0], a[1]), std::max (a[2], a[3]));
    for (; k < numSamples; ++k)
        largest = std::max (largest, std::abs (x[k]));
    return largest;
}

// Transposed direct form II in double precision.
double runBiquad (const IoStage::Weigher::Coefficients& c, std::array<double, 2>& s, double x) noexcept
{
    const double y = c[0] * x + s[0];
    // s[0] needs the old s[1], so it has to be updated first.
    s[0] = c[1] * x - c[3] * y + s[1];
    s[1] = c[2] * x - c[4] * y;
    return y;
}

IoStage::Weigher::Coefficients divided (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Scaling by a0 makes the leading feedback coefficient 1, so the recursions need no division
    // and five values are enough.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

//==============================================================================
void IoStage::Weigher::design (double rateToUse)
{
    // The K-weighting filter's shelf, by the bilinear design that gives the published 48 kHz
    // coefficients exactly and follows them to any other rate. (A peaking-style shelf with the
    // same corner, gain and Q misses the standard's curve by up to 0.4 dB.)
    {
        const double k = std::tan (juce::MathConstants<double>::pi * 1681.974450955533 / rateToUse);
        const double q = 0.7071752369554196;
        // vh is the shelf's gain at the top of the spectrum, about 1.585 or 4 dB; the coefficients
        // below give a gain of 1 at 0 Hz.
        const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        stage1 = divided (vh + vb * k / q + k * k, 2.0 * (k * k - vh), vh - vb * k / q + k * k,
                          1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k);
    }
    {
        const double w = 239.61222478638788 / rateToUse; // 2 pi x 38.135 Hz
        const double cosW = std::cos (w);
        const double alpha = std::sin (w) / 1.00065408;
        stage2 = divided ((1 + cosW) / 2, -(1 + cosW), (1 + cosW) / 2, 1 + alpha, -2 * cosW, 1 - alpha);
    }
}

void IoStage::Weigher::flushTinyState() noexcept
{
    // A decaying tail would otherwise reach subnormal numbers, which are slow unless the host
    // flushes them; values this small weigh nothing anyway.
    for (auto* state : { &stage1State, &stage2State })
        for (auto& channel : *state)
            for (auto& value : channel)
                if (std::abs (value) < 1.0e-30)
                    value = 0.0;
}

void IoStage::Weigher::designFor (double newRate)
{
    // The rate starts at 0, so the first call designs the filters, and later calls at the same
    // rate cost only a comparison. The filter states are left as they are.
    if (newRate != rate || std::isnan (newRate))
    {
        rate = newRate;
        design (newRate);
    }
}

namespace
{
typedef double Double4 __attribute__ ((vector_size (32)));

// Four-lane vectors never cross a function boundary by value: their calling convention differs
// between the vector units the code is built for.
[[gnu::always_inline]] inline void runBiquad4 (const IoStage::Weigher::Coefficients& c, Double4& s1, Double4& s2,
                                               Double4& x) noexcept
{
    const Double4 y = c[0] * x + s1;
    s1 = c[1] * x - c[3] * y + s2;
    s2 = c[2] * x - c[4] * y;
    x = y;
}

// Lanes: input left, input right, output left, output right. Each lane performs exactly the
// operations of the one-channel recursion.
FAMILY_WIDEST_VECTORS
void weighFour (const IoStage::Weigher::Coefficients& stage1, const IoStage::Weigher::Coefficients& stage2,
                Double4& s11, Double4& s12, Double4& s21, Double4& s22,
                const float* inLeft, const float* inRight, int inputStart, int mask,
                const float* outLeft, const float* outRight, int numSamples, Double4& sums) noexcept
{
    Double4 sum = {};
    for (int k = 0; k < numSamples; ++k)
    {
        const int at = (inputStart + k) & mask;
        Double4 y { (double) inLeft[at], (double) inRight[at], (double) outLeft[k], (double) outRight[k] };
        runBiquad4 (stage1, s11, s12, y);
        runBiquad4 (stage2, s21, s22, y);
        sum += y * y;
    }
    sums = sum;
}
} // namespace

void IoStage::Weigher::powers (Weigher& input, const float* const* inputRing, int inputStart, int mask,
                               Weigher& output, const juce::AudioBuffer<float>& outputBuffer, double rateToUse,
                               double& inputPower, double& outputPower) noexcept
{
    // Both weighers are set to the same rate, so the input's coefficients can serve all four
    // lanes.
    input.designFor (rateToUse);
    output.designFor (rateToUse);
    const int numSamples = outputBuffer.getNumSamples();
    const int channels = stageChannels (outputBuffer);
    if (channels == 0 || numSamples <= 0)
    {
        inputPower = outputPower = 0.0;
        return;
    }

    // A mono block runs its one channel in both lanes of each side and keeps the first.
    const int right = channels - 1;
    // Gathers one delay element of both weighers into a vector, in the lane order of weighFour.
    // With one channel, right is 0, so lanes 1 and 3 repeat lanes 0 and 2.
    const auto lanesOf = [right] (Double4& lanes, const State& in, const State& out, int stage)
    {
        lanes = Double4 { in[0][(size_t) stage], in[(size_t) right][(size_t) stage],
                          out[0][(size_t) stage], out[(size_t) right][(size_t) stage] };
    };
    Double4 s11, s12, s21, s22;
    lanesOf (s11, input.stage1State, output.stage1State, 0);
    lanesOf (s12, input.stage1State, output.stage1State, 1);
    lanesOf (s21, input.stage2State, output.stage2State, 0);
    lanesOf (s22, input.stage2State, output.stage2State, 1);

    Double4 sums;
    weighFour (input.stage1, input.stage2, s11, s12, s21, s22, inputRing[0], inputRing[right], inputStart, mask,
               outputBuffer.getReadPointer (0), outputBuffer.getReadPointer (right), numSamples, sums);

    // Lanes 0 and 1 go back to the input weigher, lanes 2 and 3 to the output weigher. A mono
    // block leaves the second channel's state untouched.
    for (int ch = 0; ch <= right; ++ch)
    {
        input.stage1State[(size_t) ch] = { s11[ch], s12[ch] };
        input.stage2State[(size_t) ch] = { s21[ch], s22[ch] };
        output.stage1State[(size_t) ch] = { s11[2 + ch], s12[2 + ch] };
        output.stage2State[(size_t) ch] = { s21[2 + ch], s22[2 + ch] };
    }
    input.flushTinyState();
    output.flushTinyState();
    // Power is the mean over samples and channels: stereo mean squares of 0.04 and 0 give 0.02.
    // For mono the repeated lanes are ignored.
    if (channels == 1)
    {
        inputPower = sums[0] / (double) numSamples;
        outputPower = sums[2] / (double) numSamples;
    }
    else
    {
        inputPower = (sums[0] + sums[1]) / ((double) numSamples * 2.0);
        outputPower = (sums[2] + sums[3]) / ((double) numSamples * 2.0);
    }
}

// Weighs one buffer with the scalar recursion, for blocks longer than the history, whose input
// cannot be read back whole from the ring. It uses the same filters and states as powers(), so
// blocks of both kinds can follow each other.
double IoStage::Weigher::power (const juce::AudioBuffer<float>& buffer, double rateToUse)
{
    designFor (rateToUse);

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return 0.0;

    // Both channels advance in the same pass, so their filter recursions overlap in time.
    double sum = 0.0;
    if (buffer.getNumChannels() == 1)
    {
        const float* x = buffer.getReadPointer (0);
        for (int k = 0; k < numSamples; ++k)
        {
            const double y = runBiquad (stage2, stage2State[0], runBiquad (stage1, stage1State[0], (double) x[k]));
            sum += y * y;
        }
        flushTinyState();
        return sum / (double) numSamples;
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    double sumRight = 0.0;
    for (int k = 0; k < numSamples; ++k)
    {
        const double yL = runBiquad (stage2, stage2State[0], runBiquad (stage1, stage1State[0], (double) left[k]));
        const double yR = runBiquad (stage2, stage2State[1], runBiquad (stage1, stage1State[1], (double) right[k]));
        sum += yL * yL;
        sumRight += yR * yR;
    }
    flushTinyState();
    return (sum + sumRight) / ((double) numSamples * 2.0);
}

//==============================================================================
IoStage::IoStage()
{
    for (auto& h : dryHistory)
        h.assign ((size_t) historySize, 0.0f);
}

// Keeps the pointers without owning them, so the values must outlive their use here. Null is
// allowed: a missing gain counts as 1, a missing bypass as off, and a missing match switch skips
// the weighing.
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
    // truePeakPreferred reads a settings file, so prepare does not belong on the audio thread.
    truePeakMode.store (truePeakPreferred());
    sampleRate = newSampleRate;
    for (auto& h : dryHistory)
        std::fill (h.begin(), h.end(), 0.0f);
    historyPos = 0;
    bypassOnThisBlock = isBypassOn();
    // Starts at the end of the fade that matches the switch, so playback does not begin with a
    // crossfade.
    bypassFade = bypassOnThisBlock ? 1.0f : 0.0f;
    inWeigher.clearState();
    outWeigher.clearState();
    matchDb = 0.0f;
    inAverage = 0.0;
    outAverage = 0.0;
    averaging = false;
    lastInGain = gainOf (inGainValue);
    lastOutGain = gainOf (outGainValue);
    matchShown.store (0.0f);
}

bool IoStage::isBypassOn() const noexcept
{
    return bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) > 0.5f;
}

float IoStage::gainOf (const std::atomic<float>* decibels) noexcept
{
    if (decibels == nullptr)
        return 1.0f;
    return juce::Decibels::decibelsToGain (decibels->load (std::memory_order_relaxed));
}

void IoStage::applyGainRamp (juce::AudioBuffer<float>& buffer, float& lastGain, float newGain) noexcept
{
    if (std::abs (lastGain - 1.0f) < unityTolerance && std::abs (newGain - 1.0f) < unityTolerance)
    {
        lastGain = 1.0f;
        return;
    }

    // The gain accumulates once per sample, a stretch at a time, and serves every channel.
    constexpr int stretch = 64;
    const int numSamples = buffer.getNumSamples();
    // Going from 1.0 to 0.5 over 100 samples steps by -0.005: the last sample gets 0.505 and the
    // next block starts at 0.5. numSamples must not be 0, which process() ensures.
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

// Has to run before the buffer is changed, since the bypass, the crossfade and the loudness
// measurement read the raw input from the ring.
void IoStage::storeDryHistory (const juce::AudioBuffer<float>& mainBus, int latencySamples) noexcept
{
    bypassOnThisBlock = isBypassOn();
    blockStart = historyPos;
    const int numSamples = mainBus.getNumSamples();
    for (int ch = 0; ch < stageChannels (mainBus); ++ch)
    {
        // Copied in runs up to the end of the ring; a block longer than the ring keeps its end.
        const float* x = mainBus.getReadPointer (ch);
        float* history = dryHistory[(size_t) ch].data();
        for (int done = 0; done < numSamples;)
        {
            const int at = (historyPos + done) & historyMask;
            // With at = 65000 and 1000 samples, the first run copies 536 up to the end of the ring
            // and the second puts 464 at its start.
            const int run = std::min (numSamples - done, historySize - at);
            std::copy (x + done, x + done + run, history + at);
            done += run;
        }
    }
    // The read start trails the write start by the latency, so the dry signal lines up with the
    // delayed output: position 100 with a latency of 300 starts at 65336. The clamp lets it reach
    // back half the ring at most.
    dryReadStart = (historyPos - std::clamp (latencySamples, 0, maxLatency)) & historyMask;
    historyPos = (historyPos + numSamples) & historyMask;
}

// Replaces the block with the delayed input and shows that on both meters. Gains and averages stay
// as the last processed block left them, so leaving the bypass ramps on from there.
void IoStage::runFullBypass (juce::AudioBuffer<float>& mainBus) noexcept
{
    for (int ch = 0; ch < stageChannels (mainBus); ++ch)
    {
        float* x = mainBus.getWritePointer (ch);
        for (int k = 0; k < mainBus.getNumSamples(); ++k)
            x[k] = drySample (ch, k);
    }
    feedMeter (inputTap, mainBus);
    feedMeter (outputTap, mainBus);
    matchShown.store (0.0f);
}

void IoStage::processInputSide (juce::AudioBuffer<float>& mainBus) noexcept
{
    const float inGain = gainOf (inGainValue);

    // The output average follows an input-gain change at once, so the correction accounts
    // for the new gain in this block instead of catching up over a second.
    if (averaging && lastInGain > unityTolerance && std::abs (inGain - lastInGain) > unityTolerance)
    {
        // Power grows with the square of the gain: 0.5 to 1.0 is a ratio of 2, so the average is
        // multiplied by 4. The check on lastInGain above avoids dividing by a gain near zero.
        const double ratio = (double) inGain / (double) lastInGain;
        outAverage *= ratio * ratio;
    }

    // The history keeps this block's input as it came in, so the output side can weigh it
    // together with the output; only a block longer than the history is weighed here.
    inputWeighed = mainBus.getNumSamples() > historySize;
    // Weighed before the input gain, so the match compares the result with the signal as it
    // arrived and also makes up for the input gain.
    if (inputWeighed && measuresLoudness())
        inputPower = inWeigher.power (mainBus, sampleRate);
    applyGainRamp (mainBus, lastInGain, inGain);
    feedMeter (inputTap, mainBus);
}

void IoStage::updateMatch (double inPower, double outPower, int numSamples) noexcept
{
    const double dt = numSamples / sampleRate;
    if (! averaging)
    {
        // The first measured block seeds the averages; starting from 0 would leave them far too
        // low for seconds.
        inAverage = inPower;
        outAverage = std::max (outPower, powerFloor);
        averaging = true;
    }
    else
    {
        // The factor follows the block's duration, so the speed does not depend on the block size:
        // 512 samples at 48 kHz last 10.7 ms and give a = 0.0106.
        const double a = 1.0 - std::exp (-dt); // one-second averages
        inAverage += a * (inPower - inAverage);
        outAverage += a * (outPower - outAverage);
    }

    // Input power 0.04 against output power 0.01 gives +6.02 dB. inAverage is above zero here,
    // because near-silent blocks do not reach this method.
    const float target = std::clamp ((float) (10.0 * std::log10 (inAverage / std::max (outAverage, powerFloor))),
                                     -matchLimitDb, matchLimitDb);
    const double b = 1.0 - std::exp (-4.0 * dt); // quarter-second glide
    matchDb = (float) (matchDb + b * (target - matchDb));
}

void IoStage::crossfadeToDry (juce::AudioBuffer<float>& mainBus) noexcept
{
    const float aim = bypassOnThisBlock ? 1.0f : 0.0f;
    // At 48 kHz this is 1/384 per sample. The clamp below lets the fade land exactly on 0 or 1,
    // and isFullyBypassed waits for that 1.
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
        // The ring still holds the raw input, although mainBus has by now been overwritten with
        // the processed output.
        const float* const ring[] = { dryHistory[0].data(), dryHistory[1].data() };
        Weigher::powers (inWeigher, ring, blockStart, historyMask, outWeigher, mainBus, sampleRate, inputPower, outputPower);
    }

    // Near-silent input leaves the measurement where it stands.
    if (inputPower >= silentPower)
        updateMatch (inputPower, outputPower, mainBus.getNumSamples());
}

// The order matters: loudness is measured before the output gain, so the correction does not
// measure itself, and the crossfade follows the gain, so the dry signal keeps its original level.
void IoStage::processOutputSide (juce::AudioBuffer<float>& mainBus) noexcept
{
    // The measurement runs whether or not the match is applied, so it is ready when switched on.
    if (measuresLoudness())
        measureLoudness (mainBus);

    const bool matchOn = matchValue != nullptr && matchValue->load (std::memory_order_relaxed) > 0.5f;

    float outGain = gainOf (outGainValue);
    if (matchOn)
        outGain *= juce::Decibels::decibelsToGain (matchDb);
    applyGainRamp (mainBus, lastOutGain, outGain);

    // Also runs after the bypass is switched off, until the fade is back at 0.
    if (bypassOnThisBlock || bypassFade > 0.0f)
        crossfadeToDry (mainBus);

    feedMeter (outputTap, mainBus);
    matchShown.store (matchOn ? matchDb : 0.0f);
}

//==============================================================================
void IoStage::feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int channels = stageChannels (buffer);
    tap.channels.store (channels, std::memory_order_relaxed);

    bool clipped = false;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        const bool truePeak = truePeakMode.load (std::memory_order_relaxed);
        auto& oversampler = tap.oversamplers[(size_t) ch];
        // Kept in the tap, so a flat run that crosses a block boundary is still counted as one.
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
            // Three samples of 1.0 raise flatRun from 0 to 3, and the third sets the clip. The
            // increment stands before the || so that it also happens when clipped is already true.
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

        // The stored peak only goes up here and the meter takes it by exchange, so several blocks
        // between two readings leave one maximum.
        auto& peak = tap.peak[(size_t) ch];
        peak.store (std::max (peak.load (std::memory_order_relaxed), blockPeak), std::memory_order_relaxed);
    }

    tap.samples.store (tap.samples.load (std::memory_order_relaxed) + std::max (numSamples, 0), std::memory_order_relaxed);
    if (clipped)
        tap.clip.store (true, std::memory_order_relaxed);
}
} // namespace family
