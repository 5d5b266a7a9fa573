#include "echo/Loop.h"

#include "family/dsp/Multiversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

// The loop's controls: where the smoothers head from each block's controls, how they move span by
// span, and what the loop filters and the mix compute from them.
namespace echo
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float log2Of20Hz = 4.321928f;
constexpr float log2Of500Hz = 8.965784f;
constexpr double butterworthTwoQ = 1.41421356;

using lanes::Float4;
} // namespace

namespace
{
// Taylor series around 0, good to far below a float's last place for |a| <= π/4. (Vectors go
// by reference: some compilers pass wide ones by value differently per instruction set.)
template <typename V>
[[gnu::always_inline]] inline void sineNearZero (const V& a, V& result) noexcept
{
    const V y = a * a;
    result = a * (1.0 + y * (-1.0 / 6 + y * (1.0 / 120 + y * (-1.0 / 5040 + y * (1.0 / 362880
           + y * (-1.0 / 39916800 + y * (1.0 / 6227020800 + y * (-1.0 / 1307674368000))))))));
}

template <typename V>
[[gnu::always_inline]] inline void cosineNearZero (const V& a, V& result) noexcept
{
    const V y = a * a;
    result = 1.0 + y * (-1.0 / 2 + y * (1.0 / 24 + y * (-1.0 / 720 + y * (1.0 / 40320 + y * (-1.0 / 3628800
           + y * (1.0 / 479001600 + y * (-1.0 / 87178291200 + y * (1.0 / 20922789888000))))))));
}
} // namespace

FAMILY_WIDEST_VECTORS
void equalPowerGains (const float* mix, float* wet, float* dry, int length) noexcept
{
    // Four at a time: wider vectors of doubles would change how the portable build passes them.
    using family::dsp::Double4;
    constexpr double quarterPi = 0.78539816339744830962;
    constexpr double halfPiExact = 1.57079632679489661923;

    // In double precision, then rounded once: past π/4 each gain is the other function of the
    // distance to π/2, which keeps the cosine accurate where it approaches zero.
    int k = 0;
    for (; k + 4 <= length; k += 4)
    {
        Float4 m;
        __builtin_memcpy (&m, mix + k, sizeof (m));
        const Double4 x = __builtin_convertvector (m * halfPi, Double4);
        const auto low = x <= quarterPi;
        const Double4 a = low ? x : halfPiExact - x;
        Double4 s, c;
        sineNearZero (a, s);
        cosineNearZero (a, c);
        const Float4 w = __builtin_convertvector (low ? s : c, Float4);
        const Float4 d = __builtin_convertvector (low ? c : s, Float4);
        __builtin_memcpy (wet + k, &w, sizeof (w));
        __builtin_memcpy (dry + k, &d, sizeof (d));
    }
    for (; k < length; ++k)
    {
        const double x = (double) (mix[k] * halfPi);
        const bool low = x <= quarterPi;
        const double a = low ? x : halfPiExact - x;
        double s, c;
        sineNearZero (a, s);
        cosineNearZero (a, c);
        wet[k] = (float) (low ? s : c);
        dry[k] = (float) (low ? c : s);
    }
}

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
    return family::dsp::highPassBiquad (w0, butterworthTwoQ).as<float>();
}

BiquadCoefficients butterworthLowPass (double frequency, double sampleRate) noexcept
{
    const double w0 = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    return family::dsp::lowPassBiquad (w0, butterworthTwoQ).as<float>();
}

void Loop::prepare (Engine& engine, double newSampleRate, const Controls& current)
{
    engine.prepare (newSampleRate);
    sampleRateDouble = newSampleRate;
    sampleRate = (float) newSampleRate;

    auto& s = smoothers;
    s.delaySamples.reset (newSampleRate, 0.15);
    s.leftRatio.reset (newSampleRate, 0.15);
    s.mixAmount.reset (newSampleRate, 0.03);
    s.feedbackGain.reset (newSampleRate, 0.03);
    s.toneAmount.reset (newSampleRate, 0.05);
    s.highPassLog2.reset (newSampleRate, 0.05);
    s.lowPassLog2.reset (newSampleRate, 0.05);
    // A render starts where the controls stand, with no glide towards them: the smoothers start at
    // the controls of now, and the first block's, which may know a tempo the host tells only
    // then, place them again.
    moveSmoothers (current, newSampleRate, true);
    startAtTargets = true;

    coefficients.highPassOn = false;
    coefficients.lowPassOn = false;
    chains = {};
    coefficientsValid = false;
    gains.valid = false;
    targetsSet = false;
    carry.length = 0;
    silentWrites = manySilentWrites;
    asleep = false;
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

namespace
{
// Two blocks' controls compared bit for bit, field by field: a library call, or copies into
// arrays, would cost more than the comparison.
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

bool sameBits (const Controls& a, const Controls& b) noexcept
{
    static_assert (sizeof (Controls) == 7 * sizeof (float), "every field is compared");
    return ((bitsOf (a.delaySeconds) ^ bitsOf (b.delaySeconds)) | (bitsOf (a.feedbackPercent) ^ bitsOf (b.feedbackPercent))
            | (bitsOf (a.tonePercent) ^ bitsOf (b.tonePercent)) | (bitsOf (a.highPassHz) ^ bitsOf (b.highPassHz))
            | (bitsOf (a.lowPassHz) ^ bitsOf (b.lowPassHz)) | (bitsOf (a.mixPercent) ^ bitsOf (b.mixPercent))
            | (bitsOf (a.stereoChoice) ^ bitsOf (b.stereoChoice)))
           == 0;
}
} // namespace

void Loop::setTargets (const Controls& c, double rate) noexcept
{
    // Setting the same targets again changes nothing: most blocks skip the conversions.
    if (targetsSet && rate == targetsRate && sameBits (c, targetsFrom))
        return;
    targetsSet = true;
    targetsRate = rate;
    targetsFrom = c;

    moveSmoothers (c, rate, std::exchange (startAtTargets, false));
}

Loop::Targets Loop::targetsOf (const Controls& c, double rate) noexcept
{
    Targets t;
    t.highPassLog2 = c.highPassHz < 20.0f ? log2Of20Hz : log2f (std::min (c.highPassHz, 2000.0f));
    t.lowPassLog2 = c.lowPassHz < 500.0f ? log2Of500Hz : log2f (std::min (c.lowPassHz, 20000.0f));
    t.delaySamples = (float) (rate * std::clamp ((double) c.delaySeconds, 0.001, lineSeconds));
    t.feedbackGain = loopGainOf (c.feedbackPercent);
    t.toneAmount = std::clamp (c.tonePercent, -100.0f, 100.0f) * 0.01f;
    t.mixAmount = std::clamp (c.mixPercent, 0.0f, 100.0f) / 100.0f;
    t.mode = stereoModeOf (c.stereoChoice);
    t.leftRatio = leftRatioOf (t.mode);
    return t;
}

void Loop::moveSmoothers (const Controls& c, double rate, bool place) noexcept
{
    const auto t = targetsOf (c, rate);
    const auto moveTo = [place] (Smoother& smoother, float target)
    {
        if (place)
            smoother.setCurrentAndTargetValue (target);
        else
            setTarget (smoother, target);
    };
    auto& s = smoothers;
    moveTo (s.highPassLog2, t.highPassLog2);
    moveTo (s.lowPassLog2, t.lowPassLog2);
    moveTo (s.delaySamples, t.delaySamples);
    moveTo (s.feedbackGain, t.feedbackGain);
    moveTo (s.toneAmount, t.toneAmount);
    moveTo (s.mixAmount, t.mixAmount);
    mode = t.mode;
    moveTo (s.leftRatio, t.leftRatio);
}

bool Loop::coefficientsCurrent() const noexcept
{
    return coefficientsValid && coefficientsTone == smoothers.toneAmount.getCurrentValue()
           && coefficientsHighPass == smoothers.highPassLog2.getCurrentValue()
           && coefficientsLowPass == smoothers.lowPassLog2.getCurrentValue();
}

void Loop::updateCoefficients() noexcept
{
    if (coefficientsCurrent())
        return;
    const float tone = smoothers.toneAmount.getCurrentValue();
    const float highPass = smoothers.highPassLog2.getCurrentValue();
    const float lowPass = smoothers.lowPassLog2.getCurrentValue();

    coefficients.tone = toneCoefficients (tone, sampleRate);

    const float highPassHz = exp2f (highPass);
    const float lowPassHz = std::min (exp2f (lowPass), 0.45f * sampleRate);
    coefficients.highPassOn = highPassHz > highPassInAboveHz;
    coefficients.lowPassOn = lowPassHz < lowPassInBelowHz;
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
    equalPowerGains (&newMix, &wet, &dry, 1);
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
    {
        values.fill (smoother.getTargetValue());
        return;
    }
    // A local copy stays in registers: stores to the values cannot alias it.
    auto moving = smoother;
    for (int k = 0; k < length; ++k)
        values[(std::size_t) k] = moving.getNextValue();
    smoother = moving;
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
        // The glide first, then the gains for the whole span at once.
        std::array<float, maxSpan> mixValues;
        fill (mixValues, s.mixAmount, length);
        equalPowerGains (mixValues.data(), controls.wet.data(), controls.dry.data(), length);
        if (length > 0)
            mixGains = { mixValues[(std::size_t) length - 1], controls.wet[(std::size_t) length - 1],
                         controls.dry[(std::size_t) length - 1], true };
    }
    gains = mixGains;

    // These three only feed the coefficients at the start of each interval.
    for (auto* smoother : { &s.toneAmount, &s.highPassLog2, &s.lowPassLog2 })
        if (smoother->isSmoothing())
        {
            auto moving = *smoother;
            for (int k = 0; k < length; ++k)
                moving.getNextValue();
            *smoother = moving;
        }
}

bool Loop::coefficientsAtRest() const noexcept
{
    const auto& s = smoothers;
    return ! (s.toneAmount.isSmoothing() || s.highPassLog2.isSmoothing() || s.lowPassLog2.isSmoothing());
}

bool Loop::atRest() const noexcept
{
    const auto& s = smoothers;
    for (const auto* smoother : { &s.delaySamples, &s.leftRatio, &s.mixAmount, &s.feedbackGain, &s.toneAmount,
                                  &s.highPassLog2, &s.lowPassLog2 })
        if (smoother->isSmoothing())
            return false;
    return true;
}
} // namespace echo
