#pragma once

#include "echo/Engine.h"
#include "echo/Loop.h"

#include <array>
#include <cmath>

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

// The chain states of both lines for the length of a span, one line per lane, so that they stay
// in registers and stores to sample buffers and lines cannot alias them.
struct ChainLanes
{
    Float4 toneLow1, toneLow2, toneHighIn, toneHighOut, highPass1, highPass2, lowPass1, lowPass2;

    static ChainLanes from (const std::array<LineChain, 2>& chains) noexcept
    {
        using lanes::pair;
        const auto& [l, r] = chains;
        return { pair (l.toneLow1, r.toneLow1),       pair (l.toneLow2, r.toneLow2),
                 pair (l.toneHighIn, r.toneHighIn),   pair (l.toneHighOut, r.toneHighOut),
                 pair (l.highPass.s1, r.highPass.s1), pair (l.highPass.s2, r.highPass.s2),
                 pair (l.lowPass.s1, r.lowPass.s1),   pair (l.lowPass.s2, r.lowPass.s2) };
    }

    void storeTo (std::array<LineChain, 2>& chains) const noexcept
    {
        for (int line = 0; line < 2; ++line)
            chains[(std::size_t) line] = { toneLow1[line],
                                           toneLow2[line],
                                           toneHighIn[line],
                                           toneHighOut[line],
                                           { highPass1[line], highPass2[line] },
                                           { lowPass1[line], lowPass2[line] } };
    }

    // Restarts one line's chain from rest.
    void rest (int line) noexcept
    {
        for (Float4* state :
             { &toneLow1, &toneLow2, &toneHighIn, &toneHighOut, &highPass1, &highPass2, &lowPass1, &lowPass2 })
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
    bool beyondKnee = ! family::dsp::allZero (~withinKnee);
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

// The equal-power mix of a span, in place: `Gain` is a pointer to per-sample gains or one value.
template <bool mono, typename Gain>
[[gnu::always_inline]] inline void mixSpan (Gain wet, Gain dry, const float* readLeft, const float* readRight,
                                            float* left, float* right, int length) noexcept
{
    for (int k = 0; k < length; ++k)
        left[k] = readLeft[k] * gainAt (wet, k) + left[k] * gainAt (dry, k);
    if constexpr (! mono)
        for (int k = 0; k < length; ++k)
            right[k] = readRight[k] * gainAt (wet, k) + right[k] * gainAt (dry, k);
}

// Eight repeats of both lines at steady delays, for the samples from `slot` on.
[[gnu::always_inline]] inline void readEight (const Engine& engine, int slot, float leftDelay, float delay, float* left,
                                              float* right) noexcept
{
    engine.readEight (0, slot, leftDelay, left);
    engine.readEight (1, slot, delay, right);
}
} // namespace echo::stages
