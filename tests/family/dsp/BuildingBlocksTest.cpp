#include "family/dsp/Biquad.h"
#include "family/dsp/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

using namespace family::dsp;

namespace
{
double gainDb (const BiquadCoefficients<double>& c, double w)
{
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
        const double w = 2.0 * pi * corner / 48000.0;
        const auto high = highPassBiquad (w, sqrt2), low = lowPassBiquad (w, sqrt2);
        EXPECT_NEAR (gainDb (high, w), -3.0103, 0.001);
        EXPECT_NEAR (gainDb (low, w), -3.0103, 0.001);
        EXPECT_NEAR (gainDb (high, pi * 0.999), 0.0, 0.01);
        EXPECT_NEAR (gainDb (low, 1e-6), 0.0, 0.01);
        EXPECT_LT (gainDb (high, w / 4.0), -23.0); // two octaves down: 12 dB per octave
        EXPECT_LT (gainDb (low, std::min (4.0 * w, pi * 0.99)), -12.0);
    }
}

TEST (BuildingBlocks, BiquadGivesEveryLaneExactlyTheScalarResult)
{
    const auto c = highPassBiquad (0.01, std::sqrt (2.0)).as<float>();
    float s1 = 0.0f, s2 = 0.0f;
    Float4 v1 {}, v2 {};
    unsigned seed = 1;
    for (int k = 0; k < 4096; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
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
    EXPECT_FALSE (std::signbit (m[0]));
    EXPECT_EQ (m[1], 3.5f);
    EXPECT_EQ (m[2], inf);
    EXPECT_EQ (m[3], 2.0f);
    const Float8 nan = magnitude (Float8 {} - std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (nan[5]));
}
