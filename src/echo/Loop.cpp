#include "echo/Loop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace echo
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float log2Of20Hz = 4.321928f;
constexpr float log2Of500Hz = 8.965784f;
constexpr float log2Of20kHz = 14.287712f;
constexpr float highPassThresholdHz = 20.5f;
constexpr float lowPassThresholdHz = 19000.0f;
constexpr double butterworthTwoQ = 1.41421356;

using lanes::Float4;

// The lines' inputs for each way of feeding them, from the input pair, the pair read from the
// lines and the loop gain; the output always takes the left line left and the right one right.
struct StereoRouting
{
    static constexpr bool mono = false;
    static Float4 route (Float4 in, Float4 wet, float g) noexcept { return in + g * wet; }
};

struct PingPongRouting
{
    static constexpr bool mono = false;
    static Float4 route (Float4 in, Float4 wet, float g) noexcept
    {
        // Left: both inputs at half level plus the right line; right: the left line alone.
        Float4 x = g * lanes::swapped (wet);
        x[0] = 0.5f * (in[0] + in[1]) + x[0];
        return x;
    }
};

struct CrossRouting
{
    static constexpr bool mono = false;
    static Float4 route (Float4 in, Float4 wet, float g) noexcept { return in + g * lanes::swapped (wet); }
};

// One channel feeds both lines.
struct MonoRouting
{
    static constexpr bool mono = true;
    static Float4 route (Float4 in, Float4 wet, float g) noexcept { return in + g * wet; }
};

[[gnu::always_inline]] inline Float4 runBiquad (Float4 x, Float4& s1, Float4& s2, const BiquadCoefficients& c) noexcept
{
    const Float4 y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}
} // namespace

ToneCoefficients toneCoefficients (float t, float sr) noexcept
{
    const float lowCorner = t >= 0.0f ? 16000.0f : 16000.0f * exp2f (-5.0f * powf (-t, 0.8f));
    const float highCorner = t <= 0.0f ? 20.0f : 20.0f * powf (75.0f, powf (t, 0.7f));
    return { 1.0f - expf (-twoPi * std::min (lowCorner, 0.45f * sr) / sr),
             expf (-twoPi * highCorner / sr) };
}

BiquadCoefficients butterworthHighPass (double frequency, double sampleRate) noexcept
{
    const double w0 = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / butterworthTwoQ;
    return normalised ((1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0,
                       1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
}

BiquadCoefficients butterworthLowPass (double frequency, double sampleRate) noexcept
{
    const double w0 = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / butterworthTwoQ;
    return normalised ((1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0,
                       1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
}

void Loop::prepare (double newSampleRate)
{
    sampleRateDouble = newSampleRate;
    sampleRate = (float) newSampleRate;

    const auto start = [newSampleRate] (Smoother& s, double rampSeconds, float value)
    {
        s.reset (newSampleRate, rampSeconds);
        s.setCurrentAndTargetValue (value);
    };
    auto& s = smoothers;
    start (s.delaySamples, 0.15, 0.3f * sampleRate);
    start (s.leftRatio, 0.15, 1.0f);
    start (s.mixAmount, 0.03, 0.3f);
    start (s.feedbackGain, 0.03, 0.4f);
    start (s.toneAmount, 0.05, 0.0f);
    start (s.highPassLog2, 0.05, log2Of20Hz);
    start (s.lowPassLog2, 0.05, log2Of20kHz);

    coefficients.highPassOn = false;
    coefficients.lowPassOn = false;
    chains = {};
    coefficientsValid = false;
    gains.valid = false;
}

void Loop::setTarget (Smoother& smoother, float target) noexcept
{
    // Targets that differ only by rounding noise leave a running ramp alone.
    const float present = smoother.getTargetValue();
    const float difference = std::abs (target - present);
    if (difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (target), std::abs (present)))
        return;
    smoother.setTargetValue (target);
}

void Loop::setTargets (const Controls& c, double rate) noexcept
{
    auto& [delaySamples, leftRatio, mixAmount, feedbackGain, toneAmount, highPassLog2, lowPassLog2] = smoothers;
    setTarget (highPassLog2, c.highPassHz < 20.0f ? log2Of20Hz : log2f (std::min (c.highPassHz, 2000.0f)));
    setTarget (lowPassLog2, c.lowPassHz < 500.0f ? log2Of500Hz : log2f (std::min (c.lowPassHz, 20000.0f)));
    setTarget (delaySamples, (float) (rate * std::clamp ((double) c.delaySeconds, 0.001, Engine::lineSeconds)));
    setTarget (feedbackGain, c.feedbackPercent < 0.0f ? 0.0f : std::min (c.feedbackPercent, 100.0f) * 0.01f * 0.95f);
    setTarget (toneAmount, std::clamp (c.tonePercent, -100.0f, 100.0f) * 0.01f);
    setTarget (mixAmount, std::clamp (c.mixPercent, 0.0f, 100.0f) / 100.0f);

    mode = (StereoMode) std::clamp ((int) std::lround (c.stereoChoice), 0, 3);
    setTarget (leftRatio, mode == StereoMode::wide ? 0.75f : 1.0f);
}

void Loop::updateCoefficients() noexcept
{
    const float tone = smoothers.toneAmount.getCurrentValue();
    const float highPass = smoothers.highPassLog2.getCurrentValue();
    const float lowPass = smoothers.lowPassLog2.getCurrentValue();
    if (coefficientsValid && tone == coefficientsTone && highPass == coefficientsHighPass
        && lowPass == coefficientsLowPass)
        return;

    coefficients.tone = toneCoefficients (tone, sampleRate);

    const float highPassHz = exp2f (highPass);
    const float lowPassHz = std::min (exp2f (lowPass), 0.45f * sampleRate);
    coefficients.highPassOn = highPassHz > highPassThresholdHz;
    coefficients.lowPassOn = lowPassHz < lowPassThresholdHz;
    coefficients.highPass = butterworthHighPass (highPassHz, sampleRateDouble);
    coefficients.lowPass = butterworthLowPass (lowPassHz, sampleRateDouble);

    coefficientsTone = tone;
    coefficientsHighPass = highPass;
    coefficientsLowPass = lowPass;
    coefficientsValid = true;
}

void Loop::restFiltersOutOfPath() noexcept
{
    // A filter out of the path rests, so that it restarts cleanly when it comes back in.
    for (auto& chain : chains)
    {
        if (! coefficients.highPassOn)
            chain.highPass = {};
        if (! coefficients.lowPassOn)
            chain.lowPass = {};
    }
}

void Loop::MixGains::update (float newMix) noexcept
{
    if (valid && newMix == mix)
        return;
    wet = std::sin (newMix * halfPi);
    dry = std::cos (newMix * halfPi);
    mix = newMix;
    valid = true;
}

namespace
{
// A smoother at rest gives its target on every sample, so its interval fills at once.
template <typename Smoother, std::size_t size>
void fill (std::array<float, size>& values, Smoother& smoother, int length) noexcept
{
    if (! smoother.isSmoothing())
        values.fill (smoother.getTargetValue());
    else
        for (int k = 0; k < length; ++k)
            values[(std::size_t) k] = smoother.getNextValue();
}
} // namespace

void Loop::advanceControls (SpanControls& controls, int length) noexcept
{
    auto& s = smoothers;
    fill (controls.delay, s.delaySamples, length);
    fill (controls.feedback, s.feedbackGain, length);
    fill (controls.ratio, s.leftRatio, length);

    auto mixGains = gains;
    if (! s.mixAmount.isSmoothing())
    {
        mixGains.update (s.mixAmount.getTargetValue());
        controls.wet.fill (mixGains.wet);
        controls.dry.fill (mixGains.dry);
    }
    else
    {
        for (int k = 0; k < length; ++k)
        {
            mixGains.update (s.mixAmount.getNextValue());
            controls.wet[(std::size_t) k] = mixGains.wet;
            controls.dry[(std::size_t) k] = mixGains.dry;
        }
    }
    gains = mixGains;

    // These three only feed the coefficients at the start of each interval.
    for (auto* smoother : { &s.toneAmount, &s.highPassLog2, &s.lowPassLog2 })
        if (smoother->isSmoothing())
            for (int k = 0; k < length; ++k)
                smoother->getNextValue();
}

bool Loop::readsPrecede (const SpanControls& controls, SpanReads& reads, int length) noexcept
{
    // Reading a whole interval ahead is exact when no delay in it reaches back into the
    // interval itself; only very short delays at low sample rates do.
    const float nearest = (float) length + 1.0f;
    int tooNear = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto index = (std::size_t) k;
        reads.leftDelay[index] = controls.ratio[index] * controls.delay[index];
        tooNear |= ! (reads.leftDelay[index] > nearest) | ! (controls.delay[index] > nearest);
    }
    return tooNear == 0;
}

template <typename Routing, bool highPassOn, bool lowPassOn, bool readAhead>
[[gnu::noinline]] void Loop::run (Engine& engine, const SpanControls& controls, const SpanReads* reads,
                                  float* left, float* right, int length) noexcept
{
    // The chain states of both lines live in locals, one line per lane, for the span: stores to
    // the sample buffers and the lines then cannot alias them, and they stay in registers.
    using lanes::pair;
    auto& [chainL, chainR] = chains;
    Float4 toneLow1 = pair (chainL.toneLow1, chainR.toneLow1);
    Float4 toneLow2 = pair (chainL.toneLow2, chainR.toneLow2);
    Float4 toneHighIn = pair (chainL.toneHighIn, chainR.toneHighIn);
    Float4 toneHighOut = pair (chainL.toneHighOut, chainR.toneHighOut);
    Float4 highPass1 = pair (chainL.highPass.s1, chainR.highPass.s1);
    Float4 highPass2 = pair (chainL.highPass.s2, chainR.highPass.s2);
    Float4 lowPass1 = pair (chainL.lowPass.s1, chainR.lowPass.s1);
    Float4 lowPass2 = pair (chainL.lowPass.s2, chainR.lowPass.s2);
    const auto c = coefficients;
    const float toneLow = c.tone.low, toneHigh = c.tone.high;

    for (int k = 0; k < length; ++k)
    {
        const auto index = (std::size_t) k;
        const Float4 in = pair (left[k], Routing::mono ? left[k] : right[k]);
        // The right lane's delay is the delay itself: 1.0f times it is exact.
        const Float4 wet = readAhead
                               ? pair (reads->left[index], reads->right[index])
                               : engine.readBoth (pair (controls.ratio[index], 1.0f) * controls.delay[index]);
        Float4 x = Routing::route (in, wet, controls.feedback[index]);

        // Tone tilt, the loop filters that are in the path, then the soft limiter.
        toneLow1 = toneLow1 + toneLow * (x - toneLow1);
        toneLow2 = toneLow2 + toneLow * (toneLow1 - toneLow2);
        toneHighOut = toneHigh * (toneHighOut + toneLow2 - toneHighIn);
        toneHighIn = toneLow2;
        x = toneHighOut;
        if constexpr (highPassOn)
            x = runBiquad (x, highPass1, highPass2, c.highPass);
        if constexpr (lowPassOn)
            x = runBiquad (x, lowPass1, lowPass2, c.lowPass);
        // Past the knee, and also for a value that is not a number at all.
        if (lanes::eitherLane ((lanes::magnitude (x) <= 0.5f) == 0))
        {
            for (int line = 0; line < 2; ++line)
            {
                x[line] = softLimit (x[line]);
                // A non-finite input would otherwise ring in the loop for ever: that line's
                // chain starts again from rest and writes silence instead.
                if (! std::isfinite (x[line]))
                {
                    x[line] = 0.0f;
                    for (Float4* state : { &toneLow1, &toneLow2, &toneHighIn, &toneHighOut,
                                           &highPass1, &highPass2, &lowPass1, &lowPass2 })
                        (*state)[line] = 0.0f;
                }
            }
        }
        engine.write (x[0], x[1]);

        if constexpr (! readAhead)
        {
            const Float4 out = wet * controls.wet[index] + in * controls.dry[index];
            left[k] = out[0];
            if constexpr (! Routing::mono)
                right[k] = out[1];
        }
    }

    // With the reads made ahead, the mix runs over the whole interval at once.
    if constexpr (readAhead)
    {
        for (int k = 0; k < length; ++k)
            left[k] = reads->left[(std::size_t) k] * controls.wet[(std::size_t) k] + left[k] * controls.dry[(std::size_t) k];
        if constexpr (! Routing::mono)
            for (int k = 0; k < length; ++k)
                right[k] = reads->right[(std::size_t) k] * controls.wet[(std::size_t) k] + right[k] * controls.dry[(std::size_t) k];
    }

    for (int line = 0; line < 2; ++line)
        chains[(std::size_t) line] = { toneLow1[line], toneLow2[line], toneHighIn[line], toneHighOut[line],
                                       { highPass1[line], highPass2[line] }, { lowPass1[line], lowPass2[line] } };
}

template <typename Routing>
void Loop::runWithFilters (Engine& engine, const SpanControls& controls, const SpanReads* reads, float* left,
                           float* right, int length) noexcept
{
    const int variant = (coefficients.highPassOn ? 4 : 0) + (coefficients.lowPassOn ? 2 : 0) + (reads != nullptr ? 1 : 0);
    switch (variant)
    {
        case 0: run<Routing, false, false, false> (engine, controls, reads, left, right, length); break;
        case 1: run<Routing, false, false, true> (engine, controls, reads, left, right, length); break;
        case 2: run<Routing, false, true, false> (engine, controls, reads, left, right, length); break;
        case 3: run<Routing, false, true, true> (engine, controls, reads, left, right, length); break;
        case 4: run<Routing, true, false, false> (engine, controls, reads, left, right, length); break;
        case 5: run<Routing, true, false, true> (engine, controls, reads, left, right, length); break;
        case 6: run<Routing, true, true, false> (engine, controls, reads, left, right, length); break;
        default: run<Routing, true, true, true> (engine, controls, reads, left, right, length); break;
    }
}

void Loop::process (Engine& engine, float* left, float* right, int numSamples) noexcept
{
    SpanControls controls;
    SpanReads reads;
    for (int begin = 0; begin < numSamples; begin += coefficientInterval)
    {
        const int length = std::min (numSamples - begin, coefficientInterval);
        updateCoefficients();
        restFiltersOutOfPath();
        advanceControls (controls, length);

        const SpanReads* ahead = nullptr;
        if (readsPrecede (controls, reads, length))
        {
            engine.readAhead (0, reads.leftDelay.data(), reads.left.data(), length);
            engine.readAhead (1, controls.delay.data(), reads.right.data(), length);
            ahead = &reads;
        }

        float* l = left + begin;
        float* r = right == nullptr ? nullptr : right + begin;
        if (right == nullptr)
            runWithFilters<MonoRouting> (engine, controls, ahead, l, r, length);
        else if (mode == StereoMode::pingPong)
            runWithFilters<PingPongRouting> (engine, controls, ahead, l, r, length);
        else if (mode == StereoMode::cross)
            runWithFilters<CrossRouting> (engine, controls, ahead, l, r, length);
        else
            runWithFilters<StereoRouting> (engine, controls, ahead, l, r, length);
    }
}
} // namespace echo
