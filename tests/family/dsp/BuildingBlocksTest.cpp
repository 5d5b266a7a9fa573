/*
 * Checks small signal-processing parts against plain references: second-order filter sections,
 * vector magnitude, block silence and peak, a sine by series, and the scope that flushes
 * denormals. Filters are judged by their computed frequency response, and the vector forms by
 * exact equality with a scalar result worked out sample by sample. The parts are independent of
 * each other, but flushing is a mode of the running thread, so its test also checks that each
 * scope puts back the mode it found.
 */
#include "family/dsp/Biquad.h"
#include "family/dsp/BlockLevel.h"
#include "family/dsp/FlushDenormals.h"
#include "family/dsp/Sine.h"
#include "family/dsp/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using namespace family::dsp;

namespace
{
// Gain in decibels at w radians per sample, from the transfer function on the unit circle. The
// leading denominator coefficient is taken as 1, so coefficients must already be normalised.
double gainDb (const BiquadCoefficients<double>& c, double w)
{
    // This is one sample of delay, z to the power of -1, hence the negative angle; its square
    // stands for two samples.
    const auto z = std::polar (1.0, -w);
    return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
}
} // namespace

TEST (BuildingBlocks, ButterworthSectionsAreThreeDecibelsDownAtTheCorner)
{
    const double pi = 3.14159265358979323846;
    const double sqrt2 = std::sqrt (2.0);
    for (const double corner : { 20.0, 1000.0, 18000.0 })
    {
        SCOPED_TRACE (corner);
        // Radians per sample at 48 kHz: a corner of 1000 Hz gives about 0.131, and pi is half the
        // sample rate.
        const double w = 2.0 * pi * corner / 48000.0;
        const auto high = highPassBiquad (w, sqrt2), low = lowPassBiquad (w, sqrt2);
        // A Butterworth response is 1 / sqrt (2) at its corner, and 20 * log10 (0.7071) is
        // -3.0103.
        EXPECT_NEAR (gainDb (high, w), -3.0103, 0.001);
        EXPECT_NEAR (gainDb (low, w), -3.0103, 0.001);
        EXPECT_NEAR (gainDb (high, pi * 0.999), 0.0, 0.01);
        EXPECT_NEAR (gainDb (low, 1e-6), 0.0, 0.01);
        EXPECT_LT (gainDb (high, w / 4.0), -23.0); // two octaves down: 12 dB per octave
        // Four times the 18 kHz corner would lie above pi, where the response repeats, so the
        // frequency is held just below it.
        EXPECT_LT (gainDb (low, std::min (4.0 * w, pi * 0.99)), -12.0);
    }
}

// Runs the same filter on single floats and on four equal lanes, each with its own state carried
// through the whole signal. Equality is exact, so both forms must do the same operations with the
// same rounding.
TEST (BuildingBlocks, BiquadGivesEveryLaneExactlyTheScalarResult)
{
    const auto c = highPassBiquad (0.01, std::sqrt (2.0)).as<float>();
    float s1 = 0.0f, s2 = 0.0f;
    Float4 v1 {}, v2 {};
    unsigned seed = 1;
    for (int k = 0; k < 4096; ++k)
    {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each run.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, and dividing by 2^24 gives a range from 0 up to but
        // not including 1. The first seed, 1015568748, gives 3967065, then about 0.2365, and x is
        // about -0.2635.
        const float x = (float) (seed >> 8) / 16777216.0f - 0.5f;
        const float y = biquad (x, s1, s2, c);
        const Float4 lanes = biquad (Float4 { x, x, x, x }, v1, v2, c);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (lanes[lane], y) << "sample " << k << ", lane " << lane;
    }
}

TEST (BuildingBlocks, Magnitude)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Float4 m = magnitude (Float4 { -0.0f, -3.5f, -inf, 2.0f });
    EXPECT_EQ (m[0], 0.0f);
    // Negative zero compares equal to zero, so the sign bit needs its own check.
    EXPECT_FALSE (std::signbit (m[0]));
    EXPECT_EQ (m[1], 3.5f);
    EXPECT_EQ (m[2], inf);
    EXPECT_EQ (m[3], 2.0f);
    // Subtracting the scalar from a zero vector spreads NaN to all eight lanes.
    const Float8 nan = magnitude (Float8 {} - std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (nan[5]));
}

namespace
{
// What a block's level must be, sample by sample: silent when every sample is a zero of either
// sign, and the largest magnitude among the samples that are numbers.
BlockLevel plainLevelOf (const std::vector<float>& x)
{
    BlockLevel level;
    for (const float v : x)
    {
        // Either zero equals 0.0f, so -0.0 keeps the block silent. A NaN equals nothing, so it
        // ends the silence although it adds no peak: zeros with one NaN give not silent, peak 0.
        level.silent = level.silent && v == 0.0f;
        if (! std::isnan (v))
            level.peak = std::max (level.peak, std::abs (v));
    }
    return level;
}
} // namespace

TEST (BuildingBlocks, BlockLevelFindsSilenceAndThePeakOfTheNumbersAtEveryLengthAndPosition)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiniest = std::numeric_limits<float>::denorm_min();
    // A background for the block, and what one sample of it becomes.
    const struct
    {
        float background, odd;
    } cases[] = { { 0.0f, -0.0f }, { 0.0f, tiniest }, { 0.0f, -0.5f },   { 0.25f, -0.75f },  { 0.25f, nan },
                  { 0.0f, nan },   { -0.5f, -inf },   { 0.0f, 3.0e38f }, { -0.0f, -tiniest } };
    // Lengths on, just below and just above multiples of 8 exercise both whole vectors and
    // leftover samples, and the odd sample visits each position. Length 0 still gets one pass,
    // with no sample replaced.
    for (const int length : { 0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 64, 67 })
        for (const auto& c : cases)
            for (int at = 0; at < std::max (length, 1); ++at)
            {
                SCOPED_TRACE (::testing::Message()
                              << "length " << length << ", " << c.odd << " at " << at << " in " << c.background);
                std::vector<float> x ((size_t) length, c.background);
                if (at < length)
                    x[(size_t) at] = c.odd;
                const auto expected = plainLevelOf (x);
                // Each destination is one element longer than the block and filled with 1.0, so a
                // write past the end shows in the last element.
                std::vector<float> copy ((size_t) length + 1, 1.0f), first (copy), second (copy);
                // The list is built before the loop body runs, so all three forms have finished,
                // and filled their copies, by the first check.
                for (const auto found : { levelOf (x.data(), length), levelOfCopying (x.data(), length, copy.data()),
                                          levelOfCopying (x.data(), length, first.data(), second.data()) })
                {
                    EXPECT_EQ (found.silent, expected.silent);
                    EXPECT_EQ (found.peak, expected.peak);
                }
                for (const auto* to : { &copy, &first, &second })
                {
                    if (length > 0) // an empty vector's data may be null, which memcmp must not see
                    {
                        // Comparing bytes lets NaN match itself and tells -0.0 from 0.0, which a
                        // comparison of floats would not.
                        EXPECT_EQ (std::memcmp (to->data(), x.data(), (size_t) length * sizeof (float)), 0);
                    }
                    EXPECT_EQ ((*to)[(size_t) length], 1.0f) << "wrote past the block";
                }
            }
}

namespace
{
// Half the smallest normal number, worked out at run time: flushed, or kept as a denormal.
bool halfTheSmallestNormalIsFlushed()
{
    // Volatile keeps the compiler from working out the product itself, which would ignore the mode
    // the thread is in.
    volatile float smallest = std::numeric_limits<float>::min();
    volatile float half = smallest * 0.5f;
    return half == 0.0f;
}
} // namespace

TEST (BuildingBlocks, SineOfTurnsIsTheSineWithinItsBoundOverManyTurns)
{
    // Across whole turns either side of zero, through every fold, and at the points it folds on.
    double worst = 0.0;
    // 10007 is an odd prime, so these steps meet a quarter turn only at whole turns; the list
    // after the loop adds the exact quarters and halves.
    for (int k = -30011; k <= 30011; ++k)
    {
        const double turns = k / 10007.0;
        worst = std::max (worst, std::abs (sineOfTurns (turns) - std::sin (6.283185307179586 * turns)));
    }
    for (const double turns : { 0.0, 0.25, 0.5, 0.75, 1.0, -0.25, -0.5, 1e6 + 0.25, 12345.678 })
        worst = std::max (worst, std::abs (sineOfTurns (turns) - std::sin (6.283185307179586 * turns)));
    EXPECT_LT (worst, 1e-9);
    EXPECT_GT (worst, 0.0); // a series, not the library's sine
    EXPECT_EQ (sineOfTurns (0.0), 0.0);
    // The library's sine of a rounded pi is about 1.2e-16, while this one must fold half a turn to
    // exactly zero.
    EXPECT_EQ (sineOfTurns (0.5), 0.0);
}

// The thread must start without flushing. The outer scope is optional so that the same steps run
// from either starting mode.
TEST (BuildingBlocks, FlushDenormalsFlushesForItsScopeAndLeavesTheThreadAsItFoundIt)
{
    for (const bool threadFlushes : { false, true })
    {
        SCOPED_TRACE (threadFlushes ? "on a thread that flushes" : "on a thread that does not");
        std::optional<FlushDenormals> outer;
        if (threadFlushes)
            outer.emplace();
        ASSERT_EQ (halfTheSmallestNormalIsFlushed(), threadFlushes);
        {
            const FlushDenormals flushed;
            EXPECT_TRUE (halfTheSmallestNormalIsFlushed());
            {
                const FlushDenormals nested;
                EXPECT_TRUE (halfTheSmallestNormalIsFlushed());
            }
            // The nested scope has ended here. It must put back the flushing it found, not simply
            // switch it off.
            EXPECT_TRUE (halfTheSmallestNormalIsFlushed());
        }
        EXPECT_EQ (halfTheSmallestNormalIsFlushed(), threadFlushes);
        outer.reset();
        EXPECT_FALSE (halfTheSmallestNormalIsFlushed());
    }
}
