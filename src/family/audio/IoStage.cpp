#include "family/audio/IoStage.h"

#include "family/dsp/BlockLevel.h"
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

int stageChannels (IoStage::ReadBus bus) noexcept { return std::min (bus.numChannels, 2); }

bool nearUnity (float gain) noexcept { return std::abs (gain - 1.0f) < unityTolerance; }

// The gain a block ends at when the ramp leaves its samples as they are (silence, or unity
// throughout): a gain that stays within the unity tolerance of one settles on exactly one.
float settledGain (float lastGain, float newGain) noexcept
{
    return nearUnity (lastGain) && nearUnity (newGain) ? 1.0f : newGain;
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
    return gain ([] (float db) { return juce::Decibels::decibelsToGain (db); },
                 decibels->load (std::memory_order_relaxed));
}

namespace
{
using dsp::peakOfMagnitudeBits;

// A stereo block's two channels in one loop, each copied on to its `copies` destinations: the two
// channels are the two independent chains of maxima, and one fold of both ends them together.
template <int copies>
[[gnu::always_inline]] inline void measurePair (const float* left, const float* right, int numSamples,
                                                float* const* leftTo, float* const* rightTo,
                                                IoStage::BusLevel& level) noexcept
{
    using dsp::Int1, dsp::Int8, dsp::detail::larger, dsp::detail::magnitudeBits;
    Int8 l {}, r {};
    int k = 0;
    for (; k + 8 <= numSamples; k += 8)
    {
        l = larger (l, magnitudeBits<Int8, copies> (left, leftTo, k));
        r = larger (r, magnitudeBits<Int8, copies> (right, rightTo, k));
    }
    // The left's lanes folded into the lower half, the right's into the upper, then each half onto its first lane.
    Int8 both = larger (__builtin_shufflevector (l, r, 0, 1, 2, 3, 8, 9, 10, 11),
                        __builtin_shufflevector (l, r, 4, 5, 6, 7, 12, 13, 14, 15));
    both = larger (both, __builtin_shufflevector (both, both, 2, 3, 0, 1, 6, 7, 4, 5));
    both = larger (both, __builtin_shufflevector (both, both, 1, 0, 3, 2, 5, 4, 7, 6));
    int largestLeft = both[0], largestRight = both[4];
    for (; k < numSamples; ++k)
    {
        largestLeft = std::max (largestLeft, magnitudeBits<Int1, copies> (left, leftTo, k)[0]);
        largestRight = std::max (largestRight, magnitudeBits<Int1, copies> (right, rightTo, k)[0]);
    }
    level.silent = (largestLeft | largestRight) == 0;
    level.peak = { peakOfMagnitudeBits (largestLeft, left, numSamples),
                   peakOfMagnitudeBits (largestRight, right, numSamples) };
}

// The stage reads every block whole, a sleeping instance's included: in the widest vectors the
// processor has, one read per channel for its silence and its peak together, copying on the way
// the first two channels to `history` and every channel to `bus` (each if given). A stereo block,
// the usual one, takes a function of its own for each set of copies: little to set up, and few
// registers to save.
FAMILY_WIDEST_VECTORS
void measureStereo (const float* const* channels, int numSamples, IoStage::BusLevel& level) noexcept
{
    measurePair<0> (channels[0], channels[1], numSamples, nullptr, nullptr, level);
}

FAMILY_WIDEST_VECTORS
void measureStereoCopying (const float* const* channels, int numSamples, IoStage::BusLevel& level,
                           float* const* to) noexcept
{
    measurePair<1> (channels[0], channels[1], numSamples, to, to + 1, level);
}

FAMILY_WIDEST_VECTORS
void measureStereoCopyingTwice (const float* const* channels, int numSamples, IoStage::BusLevel& level,
                                float* const* history, float* const* bus) noexcept
{
    float* const leftTo[] = { history[0], bus[0] };
    float* const rightTo[] = { history[1], bus[1] };
    measurePair<2> (channels[0], channels[1], numSamples, leftTo, rightTo, level);
}

FAMILY_WIDEST_VECTORS
void measureEachChannel (const float* const* channels, int numChannels, int numSamples, IoStage::BusLevel& level,
                         float* const* history, float* const* bus) noexcept
{
    level = {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const bool kept = ch < (int) level.peak.size();
        const float* x = channels[ch];
        dsp::BlockLevel found;
        if (history != nullptr && kept)
            found = bus != nullptr ? dsp::levelOfCopying (x, numSamples, history[ch], bus[ch])
                                   : dsp::levelOfCopying (x, numSamples, history[ch]);
        else
            found = bus != nullptr ? dsp::levelOfCopying (x, numSamples, bus[ch]) : dsp::levelOf (x, numSamples);
        level.silent = level.silent && found.silent;
        if (kept)
            level.peak[(size_t) ch] = found.peak;
    }
}

void measureChannels (const float* const* channels, int numChannels, int numSamples, IoStage::BusLevel& level,
                      float* const* history = nullptr, float* const* bus = nullptr) noexcept
{
    if (numChannels != 2)
        measureEachChannel (channels, numChannels, numSamples, level, history, bus);
    else if (history != nullptr && bus != nullptr)
        measureStereoCopyingTwice (channels, numSamples, level, history, bus);
    else if (history != nullptr || bus != nullptr)
        measureStereoCopying (channels, numSamples, level, history != nullptr ? history : bus);
    else
        measureStereo (channels, numSamples, level);
}
} // namespace

void IoStage::measureLevel (ReadBus bus, BusLevel& level) noexcept
{
    measureChannels (bus.channels, bus.numChannels, bus.numSamples, level);
}

namespace
{
// A gain ramp over the channels that finds the level of what it gives on the way (as
// measureChannels would find it after): the gain accumulates once per sample, a stretch at a time,
// and serves every channel.
FAMILY_WIDEST_VECTORS
void rampMeasuring (float* const* channels, int numChannels, int numSamples, float from, float to,
                    IoStage::BusLevel& level) noexcept
{
    constexpr int stretch = 64;
    const float increment = (to - from) / (float) numSamples;
    float gain = from;
    float gains[stretch];
    std::array<int, 2> largest {}; // of the meters' channels, as magnitude bits
    int anyBits = 0;
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int length = std::min (stretch, numSamples - start);
        for (int k = 0; k < length; ++k)
        {
            gains[k] = gain;
            gain += increment;
        }
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = channels[ch] + start;
            int found = 0;
            for (int k = 0; k < length; ++k)
            {
                const float y = x[k] * gains[k];
                x[k] = y;
                int bits;
                std::memcpy (&bits, &y, sizeof (bits));
                found = std::max (found, bits & 0x7fffffff);
            }
            anyBits |= found;
            if (ch < (int) largest.size())
                largest[(size_t) ch] = std::max (largest[(size_t) ch], found);
        }
    }
    level = {};
    level.silent = anyBits == 0;
    for (int ch = 0; ch < std::min (numChannels, (int) largest.size()); ++ch)
        level.peak[(size_t) ch] = peakOfMagnitudeBits (largest[(size_t) ch], channels[ch], numSamples);
}
} // namespace

bool IoStage::applyGainRamp (Bus bus, float& lastGain, float newGain, bool silent, BusLevel& level) noexcept
{
    // Zero times any gain is the same zero.
    if (silent || (nearUnity (lastGain) && nearUnity (newGain)))
    {
        lastGain = settledGain (lastGain, newGain);
        return false;
    }
    rampGain (bus, lastGain, newGain, level);
    return true;
}

void IoStage::rampGain (Bus bus, float& lastGain, float newGain, BusLevel& level) noexcept
{
    rampMeasuring (bus.channels, bus.numChannels, bus.numSamples, lastGain, newGain, level);
    lastGain = newGain;
}

float IoStage::drySample (int channel, int sample) const noexcept
{
    return dryHistory[(size_t) channel][(size_t) ((dryReadStart + sample) & historyMask)];
}

void IoStage::takeInput (Bus mainBus, const float* const* inputs, int latencySamples, BusLevel& level) noexcept
{
    bypassOnThisBlock = isBypassOn();
    blockStart = historyPos;
    const int numSamples = mainBus.numSamples;
    const int channels = mainBus.numChannels;
    float* const* bus = inputs != nullptr ? mainBus.channels : nullptr;
    const float* const* source = inputs != nullptr ? inputs : mainBus.channels;
    // Zeros over a history of zeros change nothing: while it holds only zeros, the block is read
    // first and copied only if it holds sound, so a sleeping instance keeps off that memory.
    const bool historyAtRest = historySilentFor >= historySize;
    if (! historyAtRest && historyPos + numSamples <= historySize)
    {
        float* const history[] = { dryHistory[0].data() + historyPos, dryHistory[1].data() + historyPos };
        measureChannels (source, channels, numSamples, level, history, bus);
    }
    else
    {
        measureChannels (source, channels, numSamples, level, nullptr, bus);
        if (! (historyAtRest && level.silent))
            storeDryHistory (mainBus);
    }
    historySilentFor = level.silent ? std::min (historySize, historySilentFor + numSamples) : 0;
    dryReadStart = (historyPos - std::clamp (latencySamples, 0, maxLatency)) & historyMask;
    historyPos = (historyPos + numSamples) & historyMask;
}

void IoStage::storeDryHistory (ReadBus mainBus) noexcept
{
    const int numSamples = mainBus.numSamples;
    for (int ch = 0; ch < stageChannels (mainBus); ++ch)
    {
        // Copied in runs up to the end of the ring; a block longer than the ring keeps its end.
        const float* x = mainBus.channels[ch];
        float* history = dryHistory[(size_t) ch].data();
        for (int done = 0; done < numSamples;)
        {
            const int at = (historyPos + done) & historyMask;
            const int run = std::min (numSamples - done, historySize - at);
            std::copy (x + done, x + done + run, history + at);
            done += run;
        }
    }
}

void IoStage::runFullBypass (Bus mainBus) noexcept
{
    for (int ch = 0; ch < stageChannels (mainBus); ++ch)
    {
        float* x = mainBus.channels[ch];
        for (int k = 0; k < mainBus.numSamples; ++k)
            x[k] = drySample (ch, k);
    }
    BusLevel level;
    measureLevel (mainBus, level);
    feedMeter (inTap, mainBus, level);
    feedMeter (outTap, mainBus, level);
    matchShown.store (0.0f, std::memory_order_relaxed);
}

bool IoStage::gainsRestOnSilence() noexcept
{
    // Unity both times, as gains mostly are, is the quick answer.
    const auto stays = [] (float last, float now)
    { return (last == 1.0f && now == 1.0f) || settledGain (last, now) == last; };
    return ! bypassOnThisBlock && bypassFade == 0.0f && ! offersMatch()
        && stays (lastInGain, gainOf (inGainNow, inGainValue))
        && stays (lastOutGain, gainOf (outGainNow, outGainValue));
}

void IoStage::processInputSide (Bus mainBus, const BusLevel& input) noexcept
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
    inputWeighed = mainBus.numSamples > historySize;
    if (inputWeighed && measuresLoudness())
        inputPower = inWeigher.power (bufferOf (mainBus), sampleRate);
    // Taken as it stands, not copied: a copy reads the two peaks as one, which waits until the
    // two separate writes of them are done.
    BusLevel gained;
    if (applyGainRamp (mainBus, lastInGain, inGain, input.silent, gained))
        feedMeter (inTap, mainBus, gained);
    else
        feedMeter (inTap, mainBus, input);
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

void IoStage::crossfadeToDry (Bus mainBus) noexcept
{
    const float aim = bypassOnThisBlock ? 1.0f : 0.0f;
    const float step = 1.0f / ((float) sampleRate * bypassFadeSeconds);
    const int channels = stageChannels (mainBus);
    for (int k = 0; k < mainBus.numSamples; ++k)
    {
        bypassFade += std::clamp (aim - bypassFade, -step, step);
        for (int ch = 0; ch < channels; ++ch)
        {
            float& x = mainBus.channels[ch][k];
            x = x * (1.0f - bypassFade) + drySample (ch, k) * bypassFade;
        }
    }
}

void IoStage::measureLoudness (Bus mainBus) noexcept
{
    const auto output = bufferOf (mainBus);
    double outputPower = 0.0;
    if (inputWeighed)
    {
        outputPower = outWeigher.power (output, sampleRate);
    }
    else
    {
        const float* const ring[] = { dryHistory[0].data(), dryHistory[1].data() };
        Weigher::powers (inWeigher, ring, blockStart, historyMask, outWeigher, output, sampleRate, inputPower,
                         outputPower);
    }

    // Near-silent input leaves the measurement where it stands.
    if (inputPower >= silentPower)
        updateMatch (inputPower, outputPower, mainBus.numSamples);
}

void IoStage::processOutputSide (Bus mainBus, bool knownSilent) noexcept
{
    // The measurement runs whether or not the match is applied, so it is ready when switched on.
    if (measuresLoudness())
        measureLoudness (mainBus);

    const bool matchOn = matchValue != nullptr && matchValue->load (std::memory_order_relaxed) > 0.5f;

    float outGain = gainOf (outGainNow, outGainValue);
    if (matchOn)
        outGain *= juce::Decibels::decibelsToGain (matchDb);
    // Filled in place, never copied (see processInputSide). Silence not known as such goes through
    // the ramp too, which leaves its zeros as they were and finds the level on its way: one read.
    BusLevel level;
    const bool ramped = applyGainRamp (mainBus, lastOutGain, outGain, knownSilent, level);
    if (bypassOnThisBlock || bypassFade > 0.0f)
    {
        crossfadeToDry (mainBus);
        measureLevel (mainBus, level); // the dry sound may come from before this block
    }
    else if (! ramped && ! knownSilent)
    {
        measureLevel (mainBus, level);
    }

    feedMeter (outTap, mainBus, level);
    matchShown.store (matchOn ? matchDb : 0.0f, std::memory_order_relaxed);
}

//==============================================================================
void IoStage::feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer, bool silent) noexcept
{
    BusLevel level;
    if (! silent)
        measureLevel (buffer, level);
    feedMeter (tap, busOf (buffer), level);
}

void IoStage::feedSilence (MeterTap& tap, ReadBus bus) noexcept
{
    // Silence raises no peak, clips nothing and ends any flat run; an interpolator that holds
    // only silence finds none between its samples either.
    const int numSamples = bus.numSamples;
    const int channels = stageChannels (bus);
    const bool truePeak = truePeakOn.load (std::memory_order_relaxed);
    tap.channels.store (channels, std::memory_order_relaxed);
    for (int ch = 0; ch < channels; ++ch)
    {
        tap.flatRun[(size_t) ch] = 0;
        auto& oversampler = tap.oversamplers[(size_t) ch];
        if (truePeak && ! oversampler.holdsSilence())
            raisePeak (tap, ch, oversampler.pushBlock (bus.channels[ch], numSamples));
    }
    countSamples (tap, numSamples);
}

void IoStage::feedMeterFully (MeterTap& tap, ReadBus bus, const BusLevel& level) noexcept
{
    if (level.silent)
    {
        feedSilence (tap, bus);
        return;
    }

    const int channels = stageChannels (bus);
    tap.channels.store (channels, std::memory_order_relaxed);
    // Mostly nothing comes near full scale and the meters read sample peaks: the peaks found
    // already are all there is to it.
    const bool truePeak = truePeakOn.load (std::memory_order_relaxed);
    bool clipped = false;
    for (int ch = 0; ch < channels; ++ch)
    {
        float blockPeak = level.peak[(size_t) ch];
        if (blockPeak < flatLevel)
            tap.flatRun[(size_t) ch] = 0; // no clip, and any flat run ends here
        else
            clipped = scanForClips (bus.channels[ch], bus.numSamples, tap.flatRun[(size_t) ch]) || clipped;
        if (truePeak)
            blockPeak =
                std::max (blockPeak, tap.oversamplers[(size_t) ch].pushBlock (bus.channels[ch], bus.numSamples));
        raisePeak (tap, ch, blockPeak);
    }

    countSamples (tap, bus.numSamples);
    if (clipped)
        tap.clip.store (true, std::memory_order_relaxed);
}

bool IoStage::scanForClips (const float* x, int numSamples, int& flatRun) noexcept
{
    bool clipped = false;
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
    return clipped;
}
} // namespace family
