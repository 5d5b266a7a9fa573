#include "echo/Loop.h"

#include "family/dsp/Multiversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace echo
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float log2Of20Hz = 4.321928f;
constexpr float log2Of500Hz = 8.965784f;
constexpr float highPassThresholdHz = 20.5f;
constexpr float lowPassThresholdHz = 19000.0f;
constexpr double butterworthTwoQ = 1.41421356;

using lanes::Float4;

// The lines' inputs for each way of feeding them, from the input pair, the pair read from the
// lines and the loop gain; the output always takes the left line left and the right one right.
struct StereoRouting
{
    static constexpr bool mono = false;
    template <typename V> static V left (V inL, V, V wetL, V, V g) noexcept { return inL + g * wetL; }
    template <typename V> static V right (V, V inR, V, V wetR, V g) noexcept { return inR + g * wetR; }
};

struct PingPongRouting
{
    static constexpr bool mono = false;
    // Left: both inputs at half level plus the right line; right: the left line alone.
    template <typename V> static V left (V inL, V inR, V, V wetR, V g) noexcept { return 0.5f * (inL + inR) + g * wetR; }
    template <typename V> static V right (V, V, V wetL, V, V g) noexcept { return g * wetL; }
};

struct CrossRouting
{
    static constexpr bool mono = false;
    template <typename V> static V left (V inL, V, V, V wetR, V g) noexcept { return inL + g * wetR; }
    template <typename V> static V right (V, V inR, V wetL, V, V g) noexcept { return inR + g * wetL; }
};

// One channel feeds both lines.
struct MonoRouting : StereoRouting
{
    static constexpr bool mono = true;
};

// The chain states of both lines for the length of a span, one line per lane, so that they stay
// in registers and stores to sample buffers and lines cannot alias them.
struct ChainLanes
{
    Float4 toneLow1, toneLow2, toneHighIn, toneHighOut, highPass1, highPass2, lowPass1, lowPass2;

    static ChainLanes from (const std::array<LineChain, 2>& chains) noexcept
    {
        using lanes::pair;
        const auto& [l, r] = chains;
        return { pair (l.toneLow1, r.toneLow1),         pair (l.toneLow2, r.toneLow2),
                 pair (l.toneHighIn, r.toneHighIn),     pair (l.toneHighOut, r.toneHighOut),
                 pair (l.highPass.s1, r.highPass.s1),   pair (l.highPass.s2, r.highPass.s2),
                 pair (l.lowPass.s1, r.lowPass.s1),     pair (l.lowPass.s2, r.lowPass.s2) };
    }

    void storeTo (std::array<LineChain, 2>& chains) const noexcept
    {
        for (int line = 0; line < 2; ++line)
            chains[(std::size_t) line] = { toneLow1[line], toneLow2[line], toneHighIn[line], toneHighOut[line],
                                           { highPass1[line], highPass2[line] }, { lowPass1[line], lowPass2[line] } };
    }

    // Restarts one line's chain from rest.
    void rest (int line) noexcept
    {
        for (Float4* state : { &toneLow1, &toneLow2, &toneHighIn, &toneHighOut, &highPass1, &highPass2, &lowPass1, &lowPass2 })
            (*state)[line] = 0.0f;
    }

    // One sample of both chains up to the limiter: the tone tilt, then the loop filters in the path.
    template <bool highPassOn, bool lowPassOn>
    [[gnu::always_inline]] Float4 filter (Float4 x, const ChainCoefficients& c) noexcept
    {
        toneLow1 = toneLow1 + c.tone.low * (x - toneLow1);
        toneLow2 = toneLow2 + c.tone.low * (toneLow1 - toneLow2);
        toneHighOut = c.tone.high * (toneHighOut + toneLow2 - toneHighIn);
        toneHighIn = toneLow2;
        x = toneHighOut;
        if constexpr (highPassOn)
            x = family::dsp::biquad (x, highPass1, highPass2, c.highPass);
        if constexpr (lowPassOn)
            x = family::dsp::biquad (x, lowPass1, lowPass2, c.lowPass);
        return x;
    }
};

// Limits a span of loop outputs in place; false, leaving the span half done, when one of them
// is not a number, which the per-sample path has to handle.
[[gnu::always_inline]] inline bool limitSpan (float* x, int count) noexcept
{
    // Usually nothing passes the knee: one vector pass tells (a value that is not a number fails
    // the comparison too).
    using lanes::Int8;
    Int8 withinKnee = ~Int8 {};
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        withinKnee &= lanes::magnitude (family::dsp::load<lanes::Float8> (x + k)) <= 0.5f;
    }
    bool beyondKnee = false;
    for (int lane = 0; lane < 8; ++lane)
        beyondKnee |= withinKnee[lane] == 0;
    for (; k < count; ++k)
        beyondKnee |= ! (std::abs (x[k]) <= 0.5f);
    if (! beyondKnee)
        return true;

    for (int i = 0; i < count; ++i)
    {
        if (std::isnan (x[i]))
            return false;
        x[i] = softLimit (x[i]);
    }
    return true;
}

// A control at one sample of a span: per-sample values while it moves, one value while it rests.
[[gnu::always_inline]] inline float gainAt (const float* gains, int k) noexcept { return gains[k]; }
[[gnu::always_inline]] inline float gainAt (float gain, int) noexcept { return gain; }

// The lines' inputs for a span: the input pair and the pair read from the lines, routed.
template <typename Routing, typename Gain>
[[gnu::always_inline]] inline void routeSpan (Gain feedback, const float* readLeft, const float* readRight,
                                              const float* inLeft, const float* inRight, float* xl, float* xr,
                                              int length) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        const float g = gainAt (feedback, k);
        xl[k] = Routing::template left<float> (inLeft[k], inRight[k], readLeft[k], readRight[k], g);
        xr[k] = Routing::template right<float> (inLeft[k], inRight[k], readLeft[k], readRight[k], g);
    }
}

// The recursion through both lines' chains, in place: the one stage that must go sample by sample.
template <bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void filterSpan (ChainLanes& chain, const ChainCoefficients& c, float* xl, float* xr,
                                               int length) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        const Float4 x = chain.filter<highPassOn, lowPassOn> (lanes::pair (xl[k], xr[k]), c);
        xl[k] = x[0];
        xr[k] = x[1];
    }
}

// The recursion again for a span that met a value that is not a number, limiting each sample as
// it goes: a line whose value is not a number would ring in the loop for ever, so its chain
// starts again from rest and it stores silence instead.
template <bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void filterAndLimitEach (ChainLanes& chain, const ChainCoefficients& c, float* xl,
                                                       float* xr, int length) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        Float4 x = chain.filter<highPassOn, lowPassOn> (lanes::pair (xl[k], xr[k]), c);
        for (int line = 0; line < 2; ++line)
        {
            x[line] = softLimit (x[line]);
            if (std::isnan (x[line]))
            {
                x[line] = 0.0f;
                chain.rest (line);
            }
        }
        xl[k] = x[0];
        xr[k] = x[1];
    }
}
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

void Loop::prepare (double newSampleRate)
{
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
    // A render starts where the controls stand: the first block's targets are where the smoothers
    // start, so the first echo already comes at the set time. Until then they hold a fresh
    // instance's values.
    placeSmoothers (Controls {}, newSampleRate);
    startAtTargets = true;

    coefficients.highPassOn = false;
    coefficients.lowPassOn = false;
    chains = {};
    coefficientsValid = false;
    gains.valid = false;
    targetsSet = false;
    carry.length = 0;
    silentWrites = 0;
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

    if (std::exchange (startAtTargets, false))
        placeSmoothers (c, rate);
    else
        aimSmoothers (c, rate);
}

Loop::Targets Loop::targetsOf (const Controls& c, double rate) noexcept
{
    Targets t;
    t.highPassLog2 = c.highPassHz < 20.0f ? log2Of20Hz : log2f (std::min (c.highPassHz, 2000.0f));
    t.lowPassLog2 = c.lowPassHz < 500.0f ? log2Of500Hz : log2f (std::min (c.lowPassHz, 20000.0f));
    t.delaySamples = (float) (rate * std::clamp ((double) c.delaySeconds, 0.001, Engine::lineSeconds));
    t.feedbackGain = c.feedbackPercent < 0.0f ? 0.0f : std::min (c.feedbackPercent, 100.0f) * 0.01f * 0.95f;
    t.toneAmount = std::clamp (c.tonePercent, -100.0f, 100.0f) * 0.01f;
    t.mixAmount = std::clamp (c.mixPercent, 0.0f, 100.0f) / 100.0f;
    t.mode = (StereoMode) std::clamp ((int) std::lround (c.stereoChoice), 0, 3);
    t.leftRatio = t.mode == StereoMode::wide ? 0.75f : 1.0f;
    return t;
}

void Loop::aimSmoothers (const Controls& c, double rate) noexcept
{
    const auto t = targetsOf (c, rate);
    auto& s = smoothers;
    setTarget (s.highPassLog2, t.highPassLog2);
    setTarget (s.lowPassLog2, t.lowPassLog2);
    setTarget (s.delaySamples, t.delaySamples);
    setTarget (s.feedbackGain, t.feedbackGain);
    setTarget (s.toneAmount, t.toneAmount);
    setTarget (s.mixAmount, t.mixAmount);
    mode = t.mode;
    setTarget (s.leftRatio, t.leftRatio);
}

void Loop::placeSmoothers (const Controls& c, double rate) noexcept
{
    const auto t = targetsOf (c, rate);
    auto& s = smoothers;
    s.highPassLog2.setCurrentAndTargetValue (t.highPassLog2);
    s.lowPassLog2.setCurrentAndTargetValue (t.lowPassLog2);
    s.delaySamples.setCurrentAndTargetValue (t.delaySamples);
    s.feedbackGain.setCurrentAndTargetValue (t.feedbackGain);
    s.toneAmount.setCurrentAndTargetValue (t.toneAmount);
    s.mixAmount.setCurrentAndTargetValue (t.mixAmount);
    mode = t.mode;
    s.leftRatio.setCurrentAndTargetValue (t.leftRatio);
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

bool Loop::readsPrecede (const SpanControls& controls, SpanReads& reads, int length) noexcept
{
    // Sample k of a stretch reads up to two samples past its delay, so the stretch's reads all
    // come before its writes when each delay exceeds k + 2; the whole span, when every delay
    // exceeds length + 1.
    const float nearest = (float) length + 1.0f;
    int tooNear = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto index = (std::size_t) k;
        reads.leftDelay[index] = controls.ratio[index] * controls.delay[index];
        tooNear |= (int) ! (reads.leftDelay[index] > nearest) | (int) ! (controls.delay[index] > nearest);
    }
    return tooNear == 0;
}

int Loop::stretchEnd (const SpanControls& controls, const SpanReads& reads, int from, int length) noexcept
{
    for (int k = from; k < length; ++k)
    {
        const auto index = (std::size_t) k;
        const float nearest = (float) (k - from) + 2.0f;
        if (! (reads.leftDelay[index] > nearest) || ! (controls.delay[index] > nearest))
            return std::max (k, from + 1);
    }
    return length;
}

template <bool mono, typename Gain>
void Loop::mixSpan (Gain wet, Gain dry, const float* readLeft, const float* readRight, float* left, float* right,
                    int length) noexcept
{
    for (int k = 0; k < length; ++k)
        left[k] = readLeft[k] * gainAt (wet, k) + left[k] * gainAt (dry, k);
    if constexpr (! mono)
        for (int k = 0; k < length; ++k)
            right[k] = readRight[k] * gainAt (wet, k) + right[k] * gainAt (dry, k);
}

template <typename Routing, bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void Loop::runStages (Engine& engine, const SpanControls& controls, SpanReads& reads,
                                                    float* left, float* right, int from, int to) noexcept
{
    const int length = to - from;
    const auto at = [from] (auto& values) __attribute__ ((always_inline)) { return values.data() + from; };
    float* l = left + from;
    float* r = right == nullptr ? nullptr : right + from;
    const float* inRight = Routing::mono ? l : r;

    engine.readAhead (0, at (reads.leftDelay), at (reads.left), length);
    engine.readAhead (1, at (controls.delay), at (reads.right), length);

    alignas (16) std::array<float, maxSpan> xL, xR; // the lines' inputs, then what they store
    routeSpan<Routing> (at (controls.feedback), at (reads.left), at (reads.right), l, inRight, xL.data(), xR.data(),
                        length);

    // Local copies: stores to the span's samples cannot alias them.
    const ChainCoefficients c = coefficients;
    ChainLanes chain = ChainLanes::from (chains);
    const ChainLanes atStart = chain;
    filterSpan<highPassOn, lowPassOn> (chain, c, xL.data(), xR.data(), length);
    if (! limitSpan (xL.data(), length) || ! limitSpan (xR.data(), length))
    {
        chain = atStart;
        routeSpan<Routing> (at (controls.feedback), at (reads.left), at (reads.right), l, inRight, xL.data(),
                            xR.data(), length);
        filterAndLimitEach<highPassOn, lowPassOn> (chain, c, xL.data(), xR.data(), length);
    }
    chain.storeTo (chains);

    engine.writeSpan (xL.data(), xR.data(), length);
    mixSpan<Routing::mono> (at (controls.wet), at (controls.dry), at (reads.left), at (reads.right), l, r, length);
}

template <typename Routing, bool highPassOn, bool lowPassOn>
FAMILY_ALL_REGISTERS void Loop::runSpan (Engine& engine, const SpanControls& controls, SpanReads& reads,
                                      bool readsPrecedeWrites, float* left, float* right, int length) noexcept
{
    // A delay that reaches into the span itself (only short ones at low rates) cuts it into
    // stretches whose reads all precede their writes, down to single samples.
    for (int from = 0, to = 0; from < length; from = to)
    {
        to = readsPrecedeWrites ? length : stretchEnd (controls, reads, from, length);
        runStages<Routing, highPassOn, lowPassOn> (engine, controls, reads, left, right, from, to);
    }
}

template <typename Routing, bool highPassOn, bool lowPassOn>
FAMILY_ALL_REGISTERS void Loop::runSteady (Engine& engine, const Resting& controls, float* left, float* right,
                                        int numSamples) noexcept
{
    // Nothing moves, and every delay reaches back past two whole spans: while the filters'
    // recursions run through one span, the reads and the routing of the next one, which do not
    // depend on them, go along in the same loop and fill the time the recursions wait. The last
    // span reads the next block's first samples along, which that block takes if it is steady too.
    // (No per-sample arrays of the controls: filled by one unit's code and read by another's
    // wider loads, they would wait on each other.)
    const float delay = controls.delay;
    const float leftDelay = controls.leftDelay;
    const float g = controls.feedback;
    const float* inRight = Routing::mono ? left : right;

    std::array<SpanReads, 2> reads;
    alignas (16) std::array<std::array<float, maxSpan>, 2> xL, xR; // the lines' inputs, then outputs

    // Reads, in whole groups of eight, samples [from, to) of the span starting `offset` samples
    // from now (`from` starts a group, and the arrays end on one).
    const auto read = [&] (int offset, int from, int to, SpanReads& r) __attribute__ ((always_inline))
    {
        for (int k = from; k < to; k += 8)
        {
            engine.readEight (0, engine.getWritePos() + offset + k, leftDelay, &r.left[(std::size_t) k]);
            engine.readEight (1, engine.getWritePos() + offset + k, delay, &r.right[(std::size_t) k]);
        }
    };
    // Routes samples [from, to) of the span starting at `begin`.
    const auto route = [&] (int begin, int from, int to, const SpanReads& r, float* xl, float* xr)
                           __attribute__ ((always_inline))
    {
        routeSpan<Routing> (g, r.left.data() + from, r.right.data() + from, left + begin + from,
                            inRight + begin + from, xl + from, xr + from, to - from);
    };

    ChainLanes chain = ChainLanes::from (chains);
    const auto c = coefficients;
    int begin = 0, length = std::min (numSamples, steadySpan), now = 0;
    const int carriedHere = carry.takenBy (engine.getWritePos(), delay, leftDelay, length);
    if (carriedHere > 0)
    {
        std::copy_n (carry.reads.left.begin(), carriedHere, reads[0].left.begin());
        std::copy_n (carry.reads.right.begin(), carriedHere, reads[0].right.begin());
    }
    read (0, carriedHere, length, reads[0]);
    route (0, 0, length, reads[0], xL[0].data(), xR[0].data());
    // The next block's first span, as long as this one's (up to a whole span).
    const int carriedOn = std::min (steadySpan, (numSamples + 7) / 8 * 8);

    while (begin < numSamples)
    {
        const int nextBegin = begin + length;
        const int nextLength = std::min (numSamples - nextBegin, steadySpan);
        auto& r = reads[(std::size_t) now];
        auto& nextReads = reads[(std::size_t) (1 - now)];
        float* xl = xL[(std::size_t) now].data();
        float* xr = xR[(std::size_t) now].data();
        float* nextXl = xL[(std::size_t) (1 - now)].data();
        float* nextXr = xR[(std::size_t) (1 - now)].data();
        const ChainLanes atStart = chain;

        int k = 0;
        if (nextLength > 0)
        {
            const int together = std::min (length, nextLength) / 8 * 8;
            const int nextSlot = engine.getWritePos() + length;
            for (; k < together; k += 8)
            {
                filterSpan<highPassOn, lowPassOn> (chain, c, xl + k, xr + k, 8);

                using lanes::Float8, family::dsp::load, family::dsp::store;
                engine.readEight (0, nextSlot + k, leftDelay, &nextReads.left[(std::size_t) k]);
                engine.readEight (1, nextSlot + k, delay, &nextReads.right[(std::size_t) k]);
                const Float8 inL = load<Float8> (left + nextBegin + k), inR = load<Float8> (inRight + nextBegin + k);
                const Float8 wetL = load<Float8> (&nextReads.left[(std::size_t) k]);
                const Float8 wetR = load<Float8> (&nextReads.right[(std::size_t) k]);
                const Float8 gain = g - Float8 {};
                store (nextXl + k, Routing::template left<Float8> (inL, inR, wetL, wetR, gain));
                store (nextXr + k, Routing::template right<Float8> (inL, inR, wetL, wetR, gain));
            }
            read (length, together, nextLength, nextReads);
            route (nextBegin, together, nextLength, nextReads, nextXl, nextXr);
        }
        else
        {
            // The last span: the next block's reads go along instead.
            const int along = std::min (length, carriedOn) / 8 * 8;
            const int nextSlot = engine.getWritePos() + length;
            for (; k < along; k += 8)
            {
                filterSpan<highPassOn, lowPassOn> (chain, c, xl + k, xr + k, 8);
                engine.readEight (0, nextSlot + k, leftDelay, &carry.reads.left[(std::size_t) k]);
                engine.readEight (1, nextSlot + k, delay, &carry.reads.right[(std::size_t) k]);
            }
            carry.length = along;
        }
        filterSpan<highPassOn, lowPassOn> (chain, c, xl + k, xr + k, length - k);

        float* l = left + begin;
        float* rr = right == nullptr ? nullptr : right + begin;
        if (! limitSpan (xl, length) || ! limitSpan (xr, length))
        {
            chain = atStart;
            routeSpan<Routing> (g, r.left.data(), r.right.data(), l, inRight + begin, xl, xr, length);
            filterAndLimitEach<highPassOn, lowPassOn> (chain, c, xl, xr, length);
        }
        engine.writeSpan (xl, xr, length);
        mixSpan<Routing::mono> (controls.wet, controls.dry, r.left.data(), r.right.data(), l, rr, length);
        begin = nextBegin;
        length = nextLength;
        now = 1 - now;
    }
    chain.storeTo (chains);
    carry.slot = engine.getWritePos();
    carry.delay = delay;
    carry.leftDelay = leftDelay;
}

int Loop::CarriedReads::takenBy (int writePos, float delayNow, float leftDelayNow, int wanted) noexcept
{
    // Only reads made for this very position and these delays; used once.
    const int taken = slot == writePos && delayNow == delay && leftDelayNow == leftDelay ? std::min (length, wanted) : 0;
    length = 0;
    return taken;
}

template <typename Routing>
bool Loop::runSteadyWithFilters (Engine& engine, float* left, float* right, int numSamples) noexcept
{
    const auto& s = smoothers;
    gains.update (s.mixAmount.getTargetValue());
    const float delay = s.delaySamples.getTargetValue();
    const Resting controls { delay, s.leftRatio.getTargetValue() * delay, s.feedbackGain.getTargetValue(), gains.wet,
                             gains.dry };
    const float nearest = 2.0f * (float) steadySpan + 2.0f;
    if (! (controls.leftDelay > nearest) || ! (controls.delay > nearest))
        return false;
    switch ((coefficients.highPassOn ? 2 : 0) + (coefficients.lowPassOn ? 1 : 0))
    {
        case 0: runSteady<Routing, false, false> (engine, controls, left, right, numSamples); break;
        case 1: runSteady<Routing, false, true> (engine, controls, left, right, numSamples); break;
        case 2: runSteady<Routing, true, false> (engine, controls, left, right, numSamples); break;
        default: runSteady<Routing, true, true> (engine, controls, left, right, numSamples); break;
    }
    return true;
}

bool Loop::processSteady (Engine& engine, float* left, float* right, int numSamples) noexcept
{
    updateCoefficients();
    restFiltersOutOfPath();
    if (numSamples <= 0 || ! atRest())
        return false;
    if (right == nullptr)
        return runSteadyWithFilters<MonoRouting> (engine, left, right, numSamples);
    if (mode == StereoMode::pingPong)
        return runSteadyWithFilters<PingPongRouting> (engine, left, right, numSamples);
    if (mode == StereoMode::cross)
        return runSteadyWithFilters<CrossRouting> (engine, left, right, numSamples);
    return runSteadyWithFilters<StereoRouting> (engine, left, right, numSamples);
}

template <typename Routing>
void Loop::runSpan (Engine& engine, const SpanControls& controls, SpanReads& reads, float* left, float* right,
                    int length) noexcept
{
    const bool ahead = readsPrecede (controls, reads, length);
    switch ((coefficients.highPassOn ? 2 : 0) + (coefficients.lowPassOn ? 1 : 0))
    {
        case 0: runSpan<Routing, false, false> (engine, controls, reads, ahead, left, right, length); break;
        case 1: runSpan<Routing, false, true> (engine, controls, reads, ahead, left, right, length); break;
        case 2: runSpan<Routing, true, false> (engine, controls, reads, ahead, left, right, length); break;
        default: runSpan<Routing, true, true> (engine, controls, reads, ahead, left, right, length); break;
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

namespace
{
// Whether one sample of silence through both chains gives exactly zero and leaves every state as
// it was, bit for bit: then every further sample of silence does the same.
template <bool highPassOn, bool lowPassOn>
bool chainsFixedOnSilence (const std::array<LineChain, 2>& chains, const ChainCoefficients& c) noexcept
{
    ChainLanes chain = ChainLanes::from (chains);
    const ChainLanes before = chain;
    const Float4 y = chain.filter<highPassOn, lowPassOn> (Float4 {}, c);
    return family::dsp::isSilent (reinterpret_cast<const float*> (&y), 4)
           && std::memcmp (&chain, &before, sizeof (ChainLanes)) == 0;
}
} // namespace

bool Loop::chainsRestOnSilence() const noexcept
{
    // Filter states decay to exact zero, or to values so small that every step they would take is
    // flushed away: such a state stays as it is and adds nothing to what the loop stores. The
    // step is tried as the audio thread runs it, with tiny values flushed.
    const juce::ScopedNoDenormals flushed;
    const auto& c = coefficients;
    if (c.highPassOn)
        return c.lowPassOn ? chainsFixedOnSilence<true, true> (chains, c) : chainsFixedOnSilence<true, false> (chains, c);
    return c.lowPassOn ? chainsFixedOnSilence<false, true> (chains, c) : chainsFixedOnSilence<false, false> (chains, c);
}

bool Loop::restsOnSilence() const noexcept
{
    // A read reaches a few samples past its delay (the Hermite points); the left line's delay
    // is never longer than the right's.
    const float reach = smoothers.delaySamples.getCurrentValue() + 8.0f;
    // The coefficients must be those the next span would use.
    return atRest() && (float) silentWrites >= reach && coefficientsCurrent() && chainsRestOnSilence();
}

void Loop::process (Engine& engine, float* left, float* right, int numSamples, bool inputKnownSilent) noexcept
{
    using family::dsp::isSilent;
    const bool silentInput = inputKnownSilent
                             || (isSilent (left, numSamples) && (right == nullptr || isSilent (right, numSamples)));
    constexpr int longest = 1 << 30;
    // Asleep, the filters and the lines stay as they were: only a control that starts to move can
    // end the rest before sound does.
    asleep = silentInput && (asleep ? atRest() : restsOnSilence());
    if (asleep)
    {
        // The full path would write silence to the lines and give the silence that came in. Lines
        // that hold only silence all along need no more of it.
        if (silentWrites < engine.getSize())
            engine.writeSilence (numSamples);
        else
            engine.skipSilence (numSamples);
        silentWrites = std::min (longest, silentWrites + numSamples);
        carry.length = 0;
        return;
    }
    runBlock (engine, left, right, numSamples);
    // Sound that comes in wakes the loop; once it is gone, what the lines hold is counted.
    silentWrites = silentInput && engine.lastWrittenAreSilent (numSamples) ? std::min (longest, silentWrites + numSamples) : 0;
}

void Loop::runBlock (Engine& engine, float* left, float* right, int numSamples) noexcept
{
    // The repeats die away into numbers too small to matter, which the processor would otherwise
    // handle slowly: flushed to zero, as the reference does.
    const juce::ScopedNoDenormals flushed;
    if (processSteady (engine, left, right, numSamples))
        return;

    // Span by span: the controls of each sample, then the stages over the span (runStages).
    carry.length = 0;
    SpanControls controls;
    SpanReads reads;
    for (int begin = 0; begin < numSamples;)
    {
        updateCoefficients();
        restFiltersOutOfPath();
        // The coefficients follow the tone and the cutoffs on every 16th sample of the block; while
        // those rest, the updates due then would compute the same values, so longer spans are exact.
        const int length = std::min (numSamples - begin, coefficientsAtRest() ? maxSpan : coefficientInterval);
        advanceControls (controls, length);

        float* l = left + begin;
        float* r = right == nullptr ? nullptr : right + begin;
        if (right == nullptr)
            runSpan<MonoRouting> (engine, controls, reads, l, r, length);
        else if (mode == StereoMode::pingPong)
            runSpan<PingPongRouting> (engine, controls, reads, l, r, length);
        else if (mode == StereoMode::cross)
            runSpan<CrossRouting> (engine, controls, reads, l, r, length);
        else
            runSpan<StereoRouting> (engine, controls, reads, l, r, length);
        begin += length;
    }
}
} // namespace echo
