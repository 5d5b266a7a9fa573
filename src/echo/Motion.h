#pragma once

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
            const float fromL = from[0], stepL = to[0] - from[0], fromR = from[1], stepR = to[1] - from[1];
            for (int i = 0; i < run; ++i)
            {
                const float a = amountAt (amount, k + i);
                const float along = (float) (pos + i) * (1.0f / (float) interval);
                const float left = within (leftDelays[k + i] + a * (fromL + stepL * along));
                const float right = within (rightDelays[k + i] + a * (fromR + stepR * along));
                leftDelays[k + i] = a == 0.0f ? leftDelays[k + i] : left;
                rightDelays[k + i] = a == 0.0f ? rightDelays[k + i] : right;
            }
            k += run;
        }
    }

    // A line's wander `seconds` after the preparation, as a share of its deepest (-1 ... +1): the
    // shape the editor draws, whatever the rate.
    static double wanderShare (int line, double seconds) noexcept;

    // The most the wander adds to a delay, in samples.
    float farthest() const noexcept { return depthSamples; }

    // A line's wander in samples at full amount, at the start of an interval.
    float wanderAt (int line, std::uint64_t intervalIndex) const noexcept;

private:
    static float amountAt (float amount, int) noexcept { return amount; }
    static float amountAt (const float* amount, int k) noexcept { return amount[k]; }

    float within (float delay) const noexcept
    {
        return delay < shortest ? shortest : (delay > longest ? longest : delay);
    }

    // Makes `from` and `to` the wander at the start and the end of interval `index`.
    void reach (std::uint64_t index) noexcept;

    std::array<std::array<double, 3>, 2> depths {}; // each sine's depth in samples
    std::array<std::array<double, 3>, 2> cyclesPerInterval {};
    float depthSamples = 0.0f;
    float shortest = 0.0f, longest = 0.0f;
    std::uint64_t current = ~std::uint64_t {};
    std::array<float, 2> from {}, to {};
};
} // namespace echo
