#include "family/dsp/Drive.h"
#include "family/dsp/FlushDenormals.h"
#include "family/dsp/Vectors.h"
#include "support/Fourier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iomanip>
#include <limits>
#include <vector>

using namespace family::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

float sine (double amplitude, double frequency, double rate, int k)
{
    return (float) (amplitude * std::sin (2.0 * pi * frequency * (double) k / rate));
}

// A signal with something everywhere: a sine, a second one and noise, at `level`.
std::vector<float> busySignal (int length, float level, unsigned seed)
{
    std::vector<float> x ((std::size_t) length);
    for (int k = 0; k < length; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
        x[(std::size_t) k] =
            level * (0.5f * sine (1.0, 440.0, 48000.0, k) + 0.3f * sine (1.0, 6100.0, 48000.0, k) + noise);
    }
    return x;
}

std::vector<float> run (std::vector<float> x, float amount)
{
    driveSpan (x.data(), (int) x.size(), driveCoefficients (amount));
    return x;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// The complex amplitude of `frequency` in a stretch that holds a whole number of its periods.
std::complex<double> amplitudeAt (const std::vector<float>& x, std::size_t from, std::size_t length, double frequency,
                                  double rate)
{
    std::complex<double> sum = 0.0;
    for (std::size_t k = from; k < from + length; ++k)
        sum += (double) x[k] * std::polar (1.0, -2.0 * pi * frequency * (double) (k - from) / rate);
    return sum * (2.0 / (double) length);
}

} // namespace

TEST (Drive, EveryLaneAndEverySpanGivesExactlyTheScalarResult)
{
    // Each lane a signal of its own, from quiet to far beyond full scale, at amounts across the range.
    constexpr int length = 4000;
    for (const float amount : { 0.0f, 0.013f, 0.37f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (amount);
        const auto c = driveCoefficients (amount);
        std::vector<std::vector<float>> signals;
        for (int lane = 0; lane < 8; ++lane)
            signals.push_back (busySignal (length, std::pow (10.0f, 0.8f * (float) lane - 2.0f), 7u + (unsigned) lane));
        for (int k = 0; k < length; ++k)
        {
            Float4 four {};
            Float8 eight {};
            for (int lane = 0; lane < 8; ++lane)
                eight[lane] = signals[(std::size_t) lane][(std::size_t) k];
            for (int lane = 0; lane < 4; ++lane)
                four[lane] = eight[lane];
            const Float4 y4 = drive (four, c);
            const Float8 y8 = drive (eight, c);
            for (int lane = 0; lane < 8; ++lane)
            {
                const float scalar = drive (eight[lane], c);
                ASSERT_TRUE (sameBits (y8[lane], scalar)) << "lane " << lane << " sample " << k;
                if (lane < 4)
                {
                    ASSERT_TRUE (sameBits (y4[lane], scalar)) << "lane " << lane << " sample " << k;
                }
            }
        }
        // A span of any length, eight at a time and the rest one by one, gives the same bits.
        for (const int count : { 1, 7, 8, 9, 63, 64, 130 })
        {
            auto x = signals[6];
            x.resize ((std::size_t) count);
            const auto whole = run (x, amount);
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE (sameBits (whole[(std::size_t) k], drive (x[(std::size_t) k], c))) << count << ": " << k;
        }
    }
}

// A cubic makes nothing above the third harmonic: a 5 kHz sine comes out with its third harmonic
// plain to hear and nothing else, at every rate from 44.1 kHz up, at full and at half drive.
TEST (Drive, AddsHarmonicsAndNothingFoldedBack)
{
    constexpr double frequency = 5000.0;
    constexpr std::size_t n = 1 << 16;
    for (const float amount : { 1.0f, 0.5f })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (testing::Message() << amount << " at " << rate);
            std::vector<float> x (n);
            for (std::size_t k = 0; k < x.size(); ++k)
                x[k] = sine (0.5, frequency, rate, (int) k);
            const auto db = fourier::levelsDb (run (x, amount), 0, n, fourier::Window::blackmanHarrisSquared);
            const double binHz = rate / (double) n;
            // The window's main lobe is 8 bins either side; 12 take in every bit of it.
            const auto peakNear = [&] (double f)
            {
                const auto centre = (std::size_t) std::lround (f / binHz);
                return *std::max_element (db.begin() + (long) centre - 12, db.begin() + (long) centre + 13);
            };
            const double fundamental = peakNear (frequency);
            EXPECT_GT (peakNear (3.0 * frequency), fundamental - (amount == 1.0f ? 25.0 : 40.0)) << "third harmonic";
            double worst = -1000.0, worstAt = 0.0;
            for (std::size_t bin = 0; bin < n / 2; ++bin)
            {
                const double f = (double) bin * binHz, harmonic = std::round (f / frequency);
                if (harmonic <= 3.0 && std::abs (f - harmonic * frequency) <= 12.0 * binHz)
                    continue; // the fundamental, the harmonics the cubic makes, or DC
                if (db[bin] > worst)
                {
                    worst = db[bin];
                    worstAt = f;
                }
            }
            EXPECT_LT (worst - fundamental, -80.0) << "at " << worstAt << " Hz";
            RecordProperty ("worstOther" + std::to_string ((int) (100.0f * amount)) + "at"
                                + std::to_string ((int) rate),
                            std::to_string (worst - fundamental));
        }
}

// No sample comes out larger than it went in, so a loop through the stage at unity gain can never
// grow; quiet signals keep their level and loud ones are pressed.
TEST (Drive, NeverAddsGainAndCompressesLoudSignals)
{
    for (const float amount : { 0.01f, 0.2f, 0.5f, 0.8f, 1.0f })
    {
        SCOPED_TRACE (amount);
        const auto c = driveCoefficients (amount);
        for (float x = 1.0e-6f; x < 1.0e7f; x *= 1.01f)
        {
            ASSERT_LE (std::abs (drive (x, c)), x) << x;
            ASSERT_EQ (drive (-x, c), -drive (x, c)) << x; // odd: no DC for a loop to pile up
        }
        EXPECT_NEAR (drive (1.0e-4f, c) / 1.0e-4f, 1.0f, 1.0e-6f) << "small signals keep their level";
    }
    const auto level = [] (float amount)
    {
        std::vector<float> x (4800);
        for (std::size_t k = 0; k < x.size(); ++k)
            x[k] = sine (0.5, 1000.0, 48000.0, (int) k);
        return 20.0 * std::log10 (std::abs (amplitudeAt (run (x, amount), 0, x.size(), 1000.0, 48000.0)) / 0.5);
    };
    EXPECT_LT (level (1.0f), -2.0) << "full drive presses a sine at -6 dBFS";
    EXPECT_GT (level (0.2f), -0.5) << "a little drive leaves its level all but alone";
}

// The curve never turns back (a louder input never gives a quieter output), and goes continuously
// to the identity as the amount goes to 0, so that fading the drive in or out never clicks.
TEST (Drive, RisesEverywhereAndGoesSmoothlyToNoDrive)
{
    for (const float amount : { 0.0f, 0.001f, 0.3f, 1.0f })
    {
        const auto c = driveCoefficients (amount);
        float before = drive (-2.0f, c);
        for (float x = -2.0f; x <= 2.0f; x += 1.0f / 4096.0f)
        {
            ASSERT_GE (drive (x, c), before) << amount << " at " << x;
            before = drive (x, c);
        }
    }
    for (float x = 1.0e-30f; x <= 1.0e6f; x *= 1.07f)
        for (const float signedX : { x, -x })
            ASSERT_TRUE (sameBits (drive (signedX, driveCoefficients (0.0f)), signedX))
                << "no drive is the identity: " << signedX;
    double previous = 1.0;
    for (const float amount : { 0.1f, 0.01f, 0.001f, 0.0001f })
    {
        const auto c = driveCoefficients (amount);
        double largest = 0.0;
        for (float x = -1.0f; x <= 1.0f; x += 1.0f / 1024.0f)
            largest = std::max (largest, (double) std::abs (drive (x, c) - x));
        EXPECT_LT (largest, amount) << amount;
        EXPECT_LT (largest, 0.2 * previous) << amount;
        previous = largest;
    }
}

TEST (Drive, FiniteForAnyNumberAndSilenceStaysSilent)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const float amount : { 0.0f, 1.0e-9f, 0.5f, 1.0f, -3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (amount);
        const auto c = driveCoefficients (amount);
        for (const float x : { 0.0f, -0.0f, 1.0e-38f, 1.0e30f, -1.0e30f, infinity, -infinity,
                               std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() })
        {
            const float y = drive (x, c);
            EXPECT_TRUE (std::isfinite (y)) << x;
            EXPECT_LE (std::abs (y), driveInputLimit) << x;
        }
        EXPECT_EQ (drive (0.0f, c), 0.0f);
        EXPECT_TRUE (std::isnan (drive (std::numeric_limits<float>::quiet_NaN(), c)))
            << "not a number goes through, for the loop's own check to find";
    }
}
