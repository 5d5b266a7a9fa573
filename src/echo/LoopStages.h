#pragma once

#include "echo/Engine.h"
#include "echo/Loop.h"
#include "family/dsp/SoftLimit.h"

#include <array>
#include <cmath>
#include <cstdint>

// The stages both of the loop's paths run over a span of samples: reads → routing → recursion →
// limiter and writes → mix. Each is written once, for the paths in Loop.cpp to put together.
namespace echo::stages
{
using lanes::Float4;

// The lines' inputs for each way of feeding them, from the input pair, the pair read from the
// lines and the loop gain; the output always takes the left line left and the right one right.
struct StereoRouting
{
    static constexpr bool mono = false;
    template <typename V>
    static V left (V inL, V, V wetL, V, V g) noexcept
    {
        return inL + g * wetL;
    }
    template <typename V>
    static V right (V, V inR, V, V wetR, V g) noexcept
    {
        return inR + g * wetR;
    }
};

struct PingPongRouting
{
    static constexpr bool mono = false;
    // Left: both inputs at half level plus the right line; right: the left line alone.
    template <typename V>
    static V left (V inL, V inR, V, V wetR, V g) noexcept
    {
        return 0.5f * (inL + inR) + g * wetR;
    }
    template <typename V>
    static V right (V, V, V wetL, V, V g) noexcept
    {
        return g * wetL;
    }
};

struct CrossRouting
{
    static constexpr bool mono = false;
    template <typename V>
    static V left (V inL, V, V, V wetR, V g) noexcept
    {
        return inL + g * wetR;
    }
    template <typename V>
    static V right (V, V inR, V wetL, V, V g) noexcept
    {
        return inR + g * wetL;
    }
};

// One channel feeds both lines.
struct MonoRouting : StereoRouting
{
    static constexpr bool mono = true;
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
    bool beyondKnee = ! family::dsp::allZero (~withinKnee);
    for (; k < count; ++k)
        beyondKnee |= ! (std::abs (x[k]) <= 0.5f);
    if (! beyondKnee)
        return true;

    for (int i = 0; i < count; ++i)
    {
        if (std::isnan (x[i]))
            return false;
        x[i] = family::dsp::softLimit (x[i]);
    }
    return true;
}

// A control that holds still through a block (a gain, a delay), as one value and in eight lanes,
// made once before the block's loops: built from one value inside a loop, the eight lanes are
// built again there, on every pass.
struct SteadyValue
{
    float one;
    lanes::Float8 eight;

    explicit SteadyValue (float value) noexcept : one (value), eight (value - lanes::Float8 {}) {}
};

// A control at one sample of a span: per-sample values while it moves, a steady value while it rests.
[[gnu::always_inline]] inline float gainAt (const float* gains, int k) noexcept { return gains[k]; }
[[gnu::always_inline]] inline float gainAt (const SteadyValue& gain, int) noexcept { return gain.one; }
// The same for eight samples from the k-th on (a steady one made into eight lanes before the loop).
[[gnu::always_inline]] inline lanes::Float8 gainsAt (const float* gains, int k) noexcept
{
    return family::dsp::load<lanes::Float8> (gains + k);
}
[[gnu::always_inline]] inline lanes::Float8 gainsAt (const SteadyValue& gain, int) noexcept { return gain.eight; }

// The lines' inputs for eight samples, as pairs: the input pair and the pair read from the lines,
// routed.
template <typename Routing>
[[gnu::always_inline]] inline void routeEight (lanes::Float8 feedback, const float* readLeft, const float* readRight,
                                               const float* inLeft, const float* inRight, float* pairs) noexcept
{
    using lanes::Float8, family::dsp::load;
    const Float8 inL = load<Float8> (inLeft), inR = load<Float8> (inRight);
    const Float8 wetL = load<Float8> (readLeft), wetR = load<Float8> (readRight);
    lanes::storePairs (pairs, Routing::template left<Float8> (inL, inR, wetL, wetR, feedback),
                       Routing::template right<Float8> (inL, inR, wetL, wetR, feedback));
}

// The same for a span.
template <typename Routing, typename Gain>
[[gnu::always_inline]] inline void routeSpan (Gain feedback, const float* readLeft, const float* readRight,
                                              const float* inLeft, const float* inRight, float* pairs,
                                              int length) noexcept
{
    int k = 0;
    for (; k + 8 <= length; k += 8)
        routeEight<Routing> (gainsAt (feedback, k), readLeft + k, readRight + k, inLeft + k, inRight + k,
                             pairs + 2 * k);
    for (; k < length; ++k)
    {
        const float g = gainAt (feedback, k);
        pairs[2 * k] = Routing::template left<float> (inLeft[k], inRight[k], readLeft[k], readRight[k], g);
        pairs[2 * k + 1] = Routing::template right<float> (inLeft[k], inRight[k], readLeft[k], readRight[k], g);
    }
}

// The recursion through both lines' chains, from the routed pairs to the pairs the lines store:
// the one stage that must go sample by sample. The routed pairs stay, for a span that has to go
// again (limitOrRedo).
template <bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void filterSpan (LineChains& chain, const ChainCoefficients& c, const float* routed,
                                               float* out, int length) noexcept
{
    for (int k = 0; k < length; ++k)
        lanes::storePair (out + 2 * k, chain.filter<highPassOn, lowPassOn> (lanes::loadPair (routed + 2 * k), c));
}

// The recursion again for a span that met a value that is not a number, limiting each sample as
// it goes: a line whose value is not a number would ring in the loop for ever, so its chain
// starts again from rest and it stores silence instead.
template <bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void filterAndLimitEach (LineChains& chain, const ChainCoefficients& c,
                                                       const float* routed, float* out, int length,
                                                       bool driven) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        Float4 x = chain.filter<highPassOn, lowPassOn> (lanes::loadPair (routed + 2 * k), c);
        if (driven)
            x = x * 0.0f + family::dsp::drive (x, c.drive) * 1.0f;
        for (int line = 0; line < 2; ++line)
        {
            x[line] = family::dsp::softLimit (x[line]);
            if (std::isnan (x[line]))
            {
                x[line] = 0.0f;
                chain.rest (line);
            }
        }
        lanes::storePair (out + 2 * k, x);
    }
}

// Limits a span that the chains ran from `atStart`. Where a value is not a number, the span goes
// again from there, limited sample by sample (filterAndLimitEach).
template <bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void limitOrRedo (LineChains& chain, const LineChains& atStart,
                                                const ChainCoefficients& c, const float* routed, float* out,
                                                int length) noexcept
{
    if (limitSpan (out, 2 * length))
        return;
    chain = atStart;
    filterAndLimitEach<highPassOn, lowPassOn> (chain, c, routed, out, length, false);
}

// The drive over a span of both lines' pairs, in place, crossfaded in from the plain chain's
// output as far as each sample's presence says: four pairs at a time, the rest one by one, each
// value with exactly the operations one sample at a time would give it.
[[gnu::always_inline]] inline void driveSpan (float* pairs, const float* presence,
                                              const family::dsp::DriveCoefficients& c, int length) noexcept
{
    using lanes::Float4, lanes::Float8, family::dsp::load, family::dsp::store;
    int k = 0;
    for (; k + 4 <= length; k += 4)
    {
        const Float4 p4 = load<Float4> (presence + k);
        const Float8 p = __builtin_shufflevector (p4, p4, 0, 0, 1, 1, 2, 2, 3, 3);
        const Float8 y = load<Float8> (pairs + 2 * k);
        store (pairs + 2 * k, y * (1.0f - p) + family::dsp::drive (y, c) * p);
    }
    for (; k < length; ++k)
        for (int line = 0; line < 2; ++line)
        {
            float& y = pairs[2 * k + line];
            y = y * (1.0f - presence[k]) + family::dsp::drive (y, c) * presence[k];
        }
}

// The drive wholly faded in over a span of pairs, in place: the crossfade of driveSpan at a
// presence of exactly 1, with its operations (so that a sample the curve takes from infinity, which
// times 0 is not a number, goes the same way on every path).
[[gnu::always_inline]] inline void driveSpanFadedIn (float* pairs, const family::dsp::DriveCoefficients& c,
                                                     int length) noexcept
{
    using lanes::Float8, family::dsp::load, family::dsp::store;
    int k = 0;
    for (; k + 4 <= length; k += 4)
    {
        const Float8 y = load<Float8> (pairs + 2 * k);
        store (pairs + 2 * k, y * 0.0f + family::dsp::drive (y, c) * 1.0f);
    }
    for (int i = 2 * k; i < 2 * length; ++i)
        pairs[i] = pairs[i] * 0.0f + family::dsp::drive (pairs[i], c) * 1.0f;
}

// Limits a span the drive is wholly faded in on, driven first, as limitOrRedo does. Called, not
// built into the steady path's loop: built in, it made that loop 3 to 4 % slower for every echo,
// driven or not.
template <bool highPassOn, bool lowPassOn>
[[gnu::noinline]] void driveAndLimitOrRedo (LineChains& chain, const LineChains& atStart, const ChainCoefficients& c,
                                            const float* routed, float* out, int length) noexcept
{
    driveSpanFadedIn (out, c.drive, length);
    if (limitSpan (out, 2 * length))
        return;
    chain = atStart;
    filterAndLimitEach<highPassOn, lowPassOn> (chain, c, routed, out, length, true);
}

// The hold over a span of limited pairs, in place: as it takes over, what is stored becomes the
// chain's input, the line's own recirculated sample, instead of the chain's output. False when a
// value that is not a number came of it.
[[gnu::always_inline]] inline bool holdSpan (float* pairs, const float* routed, const float* hold, int length) noexcept
{
    bool finite = true;
    for (int k = 0; k < length; ++k)
        for (int line = 0; line < 2; ++line)
        {
            float& v = pairs[2 * k + line];
            v = v * (1.0f - hold[k]) + routed[2 * k + line] * hold[k];
            finite &= ! std::isnan (v);
        }
    return finite;
}

// Where a line is read while drive, diffusion or freeze is in the path (LoopAdded.cpp): the delay
// less the diffuser's; as the hold takes over, moved to the nearest whole sample, where the read
// gives a stored sample exactly; never nearer than the shortest read.
[[gnu::always_inline]] inline float shiftedDelay (float delay, float hold, float diffusionDelay,
                                                  float shortest) noexcept
{
    float d = delay - diffusionDelay;
    if (hold > 0.0f)
        d = d + hold * ((float) (int) (d + 0.5f) - d);
    return d < shortest ? shortest : d;
}

// The wet gains of a span with the ducker's on them, from the dry input before the mix.
template <typename Wet, typename Amount>
[[gnu::always_inline]] inline void duckWet (Ducker& ducker, Wet wet, Amount amount, const float* inLeft,
                                            const float* inRight, float* out, int length, std::uint64_t clock) noexcept
{
    ducker.gains (inLeft, inRight, amount, out, length, clock);
    for (int k = 0; k < length; ++k)
        out[k] = gainAt (wet, k) * out[k];
}

// The equal-power mix of a span, in place: each gain is a pointer to per-sample gains or a
// SteadyValue. The peaks take each channel's output as it is written.
template <bool mono, typename WetGain, typename DryGain>
[[gnu::always_inline]] inline void mixSpan (WetGain wet, DryGain dry, const float* readLeft, const float* readRight,
                                            float* left, float* right, int length, Loop::OutputPeaks& peaks) noexcept
{
    using lanes::Float8, family::dsp::load, family::dsp::store;
    int k = 0;
    for (; k + 8 <= length; k += 8)
    {
        const Float8 w = gainsAt (wet, k), d = gainsAt (dry, k);
        const Float8 l = load<Float8> (readLeft + k) * w + load<Float8> (left + k) * d;
        store (left + k, l);
        peaks.left.take (l);
        if constexpr (! mono)
        {
            const Float8 r = load<Float8> (readRight + k) * w + load<Float8> (right + k) * d;
            store (right + k, r);
            peaks.right.take (r);
        }
    }
    for (; k < length; ++k)
    {
        left[k] = readLeft[k] * gainAt (wet, k) + left[k] * gainAt (dry, k);
        peaks.left.take (left[k]);
        if constexpr (! mono)
        {
            right[k] = readRight[k] * gainAt (wet, k) + right[k] * gainAt (dry, k);
            peaks.right.take (right[k]);
        }
    }
}

} // namespace echo::stages
