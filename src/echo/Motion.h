#pragma once

#include "family/dsp/Vectors.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Tape motion: the delay of each line wanders a little around the time set, as worn tape does, so
// the repeats' pitch wavers and they sound played rather than copied. It is added to the delays
// the interpolated read takes, so it bends the repeats' pitch and never steps them.
//
// Each line wanders by three sines: two slow drifts whose rates stand in the golden ratio, so that
// their sum never quite comes round again, and a faint flutter. The two lines run at slightly
// different rates and phases, so the stereo picture moves a little. Everything is a function of the
// samples counted since the preparation: the same input renders the same output, and a stretch of
// sleep only has to count its samples. The sines are worked out once every `interval` samples and
// joined by straight lines: at these rates the lines stray from the curve by less than a
// thousandth of a sample, and the pitch steps between them by about a tenth of a cent.
namespace echo
{
class Motion
{
public:
    static constexpr int interval = 64;

    // One sine of the wander: its rate, how far it bends the pitch at its steepest, and where in
    // its cycle it starts.
    struct Wave
    {
        double hz, cents, startCycle;
    };
    static constexpr double golden = 1.6180339887498949;
    // clang-format off
    static constexpr std::array<std::array<Wave, 3>, 2> waves { {
        { { { 0.53, 8.0, 0.0 }, { 0.53 * golden, 5.0, 0.31 }, { 6.1, 2.0, 0.62 } } },
        { { { 0.58, 8.0, 0.5 }, { 0.58 * golden, 5.0, 0.83 }, { 6.7, 2.0, 0.14 } } },
    } };
    // clang-format on

    // Sets the sines' depths for a sample rate and the limits every delay stays within.
    void prepare (double sampleRate, float shortestDelay, float longestDelay) noexcept;

    // Adds the wander at `amount` (0 ... 1; one value, or a pointer to one per sample) to the
    // delays of `length` samples of each line, `clock` counting samples since the preparation.
    // A sample whose amount is 0 keeps its delays exactly.
    template <typename Amount>
    void move (float* leftDelays, float* rightDelays, Amount amount, int length, std::uint64_t clock) noexcept
    {
        // Interval by interval: within one, every sample takes the same straight line.
        for (int k = 0; k < length;)
        {
            const std::uint64_t now = clock + (std::uint64_t) k;
            const int pos = (int) (now % interval);
            const int run = std::min (interval - pos, length - k);
            reach (now / interval);
            const float fromL = at[0][0], stepL = at[0][1] - at[0][0], fromR = at[1][0], stepR = at[1][1] - at[1][0];
            for (int i = 0; i < run; ++i)
            {
                const float a = amountAt (amount, k + i);
                const float along = (float) (pos + i) * (1.0f / (float) interval);
                const float left = wandered (leftDelays[k + i], a, fromL, stepL, along);
                const float right = wandered (rightDelays[k + i], a, fromR, stepR, along);
                leftDelays[k + i] = a == 0.0f ? leftDelays[k + i] : left;
                rightDelays[k + i] = a == 0.0f ? rightDelays[k + i] : right;
            }
            k += run;
        }
    }

    // The delays of each line on the eight samples from `now` on, at steady delays and a steady
    // amount that is not 0: what move() gives them, lane by lane, in one vector per line.
    struct EightDelays
    {
        family::dsp::Float8 left, right;
    };
    [[gnu::always_inline]] EightDelays eight (float leftDelay, float rightDelay, float amount,
                                              std::uint64_t now) noexcept
    {
        using family::dsp::Float8, family::dsp::Int8;
        reach (now / interval);
        // Eight samples reach into the next interval at most, whose line runs on from this one's end.
        const Int8 pos = (int) (now % interval) + Int8 { 0, 1, 2, 3, 4, 5, 6, 7 };
        const Int8 later = pos >= interval;
        const Float8 along = __builtin_convertvector(later ? pos - interval : pos, Float8) * (1.0f / (float) interval);
        const auto line = [&](const std::array<float, 3>& wander, float delay) __attribute__ ((always_inline))
        {
            const Float8 from = later ? wander[1] - Float8 {} : wander[0] - Float8 {};
            const Float8 step = later ? (wander[2] - wander[1]) - Float8 {} : (wander[1] - wander[0]) - Float8 {};
            return wandered (delay - Float8 {}, amount, from, step, along);
        };
        return { line (at[0], leftDelay), line (at[1], rightDelay) };
    }

    // A line's wander `seconds` after the preparation, as a share of its deepest (-1 ... +1): the
    // shape the editor draws, whatever the rate.
    static double wanderShare (int line, double seconds) noexcept;

    // The most the wander adds to a delay, in samples.
    float farthest() const noexcept { return depthSamples; }

private:
    static float amountAt (float amount, int) noexcept { return amount; }
    static float amountAt (const float* amount, int k) noexcept { return amount[k]; }

    // A delay moved by the wander at `amount` along an interval's straight line (its start,
    // its step over the interval and the share of the interval gone), kept within the limits:
    // written once for one sample and for eight, so that both give the same bits.
    template <typename Value>
    [[gnu::always_inline]] Value wandered (Value delay, float amount, Value from, Value step,
                                           Value along) const noexcept
    {
        const Value moved = delay + amount * (from + step * along);
        return moved < shortest ? shortest - Value {} : (moved > longest ? longest - Value {} : moved);
    }

    // Makes `at` the wander at the start of interval `index` and of the two after it.
    void reach (std::uint64_t index) noexcept
    {
        if (index != current)
            reachAnew (index);
    }
    void reachAnew (std::uint64_t index) noexcept;

    // Each sine turns as a phasor from one interval to the next: a complex product in place of
    // two sines. Every `intervalsPerFreshStart` intervals it starts afresh from the clock, so that
    // the rounding of the products never builds up, and the phasor of any interval is the same
    // however it was reached: counted on from the one before, or anew after a stretch of sleep.
    static constexpr int intervalsPerFreshStart = 16;
    struct Phasor
    {
        double cosine = 1.0, sine = 0.0;
    };
    using Phasors = std::array<std::array<Phasor, 3>, 2>;
    // Sets `phasors` to interval `index`: turned on from `phasorsIndex`, or anew.
    void phasorsTo (std::uint64_t index) noexcept;
    Phasor freshPhasor (std::size_t line, std::size_t wave, std::uint64_t index) const noexcept;
    // A line's wander in samples at full amount, at the start of interval `phasorsIndex`.
    float wanderNow (std::size_t line) const noexcept;

    std::array<std::array<double, 3>, 2> depths {}; // each sine's depth in samples
    std::array<std::array<double, 3>, 2> cyclesPerInterval {};
    Phasors turns {}; // each sine's turn over one interval
    Phasors phasors {};
    std::uint64_t phasorsIndex = ~std::uint64_t {};
    float depthSamples = 0.0f;
    float shortest = 0.0f, longest = 0.0f;
    std::uint64_t current = ~std::uint64_t {};
    std::array<std::array<float, 3>, 2> at {}; // each line's wander at interval `current` and the two after it
};
} // namespace echo
