#include "family/dsp/Drive.h"
#include "family/dsp/FlushDenormals.h"
#include "family/dsp/Vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <cstring>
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
        x[(std::size_t) k] = level * (0.5f * sine (1.0, 440.0, 48000.0, k) + 0.3f * sine (1.0, 6100.0, 48000.0, k) + noise);
    }
    return x;
}

std::vector<float> run (const std::vector<float>& x, float amount, double rate = 48000.0)
{
    const auto c = driveCoefficients (amount, (float) rate);
    DriveState<float> state;
    std::vector<float> y (x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        y[k] = state.process (x[k], c);
    return y;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// The complex amplitude of `frequency` in a stretch that holds a whole number of its periods.
std::complex<double> amplitudeAt (const std::vector<float>& x, std::size_t from, std::size_t length,
                                  double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    for (std::size_t k = from; k < from + length; ++k)
        sum += (double) x[k] * std::polar (1.0, -2.0 * pi * frequency * (double) (k - from) / rate);
    return sum * (2.0 / (double) length);
}

void fft (std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / (double) length);
        for (std::size_t i = 0; i < n; i += length)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

// The level of each bin in dB, under a Blackman-Harris window squared: side lobes below -180 dB,
// so that what shows 80 dB down is in the signal and not the window's.
std::vector<double> spectrumDb (const std::vector<float>& x, std::size_t from, std::size_t n)
{
    std::vector<std::complex<double>> bins (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double t = 2.0 * pi * (double) k / (double) n;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        bins[k] = (double) x[from + k] * w * w;
    }
    fft (bins);
    std::vector<double> db (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        db[k] = 20.0 * std::log10 (std::abs (bins[k]) + 1e-300);
    return db;
}
} // namespace

TEST (Drive, EveryLaneGivesExactlyTheScalarResult)
{
    // Each lane a signal of its own, from quiet to far beyond full scale, the amount moving in
    // spans as a loop's smoothed control does.
    constexpr int length = 6000, span = 32;
    std::vector<std::vector<float>> signals;
    for (int lane = 0; lane < 4; ++lane)
        signals.push_back (busySignal (length, std::pow (10.0f, (float) lane - 1.5f), 7u + (unsigned) lane));
    std::vector<std::vector<float>> scalar (4, std::vector<float> (length));
    for (int lane = 0; lane < 4; ++lane)
    {
        DriveState<float> state;
        for (int k = 0; k < length; ++k)
        {
            const auto c = driveCoefficients ((float) (k / span) * span / (float) length, 44100.0f);
            scalar[(std::size_t) lane][(std::size_t) k] = state.process (signals[(std::size_t) lane][(std::size_t) k], c);
        }
    }
    DriveState<Float4> lanes;
    for (int k = 0; k < length; ++k)
    {
        const auto c = driveCoefficients ((float) (k / span) * span / (float) length, 44100.0f);
        Float4 x;
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = signals[(std::size_t) lane][(std::size_t) k];
        const Float4 y = lanes.process (x, c);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE (sameBits (y[lane], scalar[(std::size_t) lane][(std::size_t) k]))
                << "sample " << k << ", lane " << lane << ": " << y[lane] << " against "
                << scalar[(std::size_t) lane][(std::size_t) k];
    }
}

TEST (Drive, SpansGiveExactlyTheSamplesOneByOne)
{
    // Spans of every length up to the longest, the amount moving from span to span, in scalars
    // and in lanes.
    const auto x = busySignal (8000, 2.0f, 17u);
    DriveState<float> one, spans;
    DriveState<Float4> oneLanes, spanLanes;
    std::vector<float> y (x);
    std::vector<Float4> lanes (x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        lanes[k] = Float4 { x[k], -x[k], 0.5f * x[k], 0.0f };
    std::size_t start = 0;
    for (int length = 1; start + (std::size_t) length <= x.size(); length = length % DriveState<float>::maxSpan + 1)
    {
        const auto c = driveCoefficients ((float) start / (float) x.size(), 48000.0f);
        spans.processSpan (y.data() + start, length, c);
        spanLanes.processSpan (lanes.data() + start, length, c);
        for (std::size_t k = start; k < start + (std::size_t) length; ++k)
        {
            ASSERT_TRUE (sameBits (y[k], one.process (x[k], c))) << "sample " << k << ", span of " << length;
            const Float4 expected = oneLanes.process (Float4 { x[k], -x[k], 0.5f * x[k], 0.0f }, c);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE (sameBits (lanes[k][lane], expected[lane])) << "sample " << k << ", lane " << lane;
        }
        start += (std::size_t) length;
    }
}

TEST (Drive, PairGivesEachChannelExactlyTheScalarResult)
{
    // Sample by sample and in spans of every length, the amount moving; then one channel back
    // at rest while the other goes on.
    const auto left = busySignal (6000, 1.5f, 23u), right = busySignal (6000, 0.2f, 29u);
    DriveState<float> leftAlone, rightAlone;
    DrivePair one, spans;
    std::vector<float> pairs;
    for (std::size_t k = 0; k < left.size(); ++k)
        pairs.insert (pairs.end(), { left[k], right[k] });
    std::size_t start = 0;
    for (int length = 1; start + (std::size_t) length <= left.size(); length = length % DrivePair::maxSpan + 1)
    {
        if (start >= 3000 && start < 3000 + (std::size_t) DrivePair::maxSpan)
        {
            one.rest (0);
            spans.rest (0);
            leftAlone.reset();
        }
        const auto c = driveCoefficients ((float) start / (float) left.size(), 44100.0f);
        spans.processPairs (pairs.data() + 2 * start, length, c);
        for (std::size_t k = start; k < start + (std::size_t) length; ++k)
        {
            const float l = leftAlone.process (left[k], c), r = rightAlone.process (right[k], c);
            const Float4 y = one.process (Float4 { left[k], right[k], 7.0f, -7.0f }, c);
            ASSERT_TRUE (sameBits (y[0], l) && sameBits (y[1], r)) << "sample " << k << ": " << y[0] << ", " << y[1]
                                                                   << " against " << l << ", " << r;
            ASSERT_EQ (y[2], 0.0f);
            ASSERT_EQ (y[3], 0.0f);
            ASSERT_TRUE (sameBits (pairs[2 * k], l) && sameBits (pairs[2 * k + 1], r))
                << "sample " << k << " in a span of " << length;
        }
        start += (std::size_t) length;
    }
}

// A 5 kHz sine at -6 dBFS through full drive: the harmonics plainly there, odd and even, and
// nothing else within 80 dB of the fundamental anywhere up to half the rate.
TEST (Drive, FullDriveAddsHarmonicsAndNothingFoldedBack)
{
    constexpr double frequency = 5000.0;
    constexpr std::size_t n = 1 << 16, settle = 16384;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        std::vector<float> x (settle + n);
        for (std::size_t k = 0; k < x.size(); ++k)
            x[k] = sine (0.5, frequency, rate, (int) k);
        const auto db = spectrumDb (run (x, 1.0f, rate), settle, n);
        const double binHz = rate / (double) n;
        // The window's main lobe is 8 bins either side; 12 take in every bit of it.
        const auto peakNear = [&] (double f) {
            const auto centre = (std::size_t) std::lround (f / binHz);
            return *std::max_element (db.begin() + (long) centre - 12, db.begin() + (long) centre + 13);
        };
        const double fundamental = peakNear (frequency);
        EXPECT_GT (peakNear (2.0 * frequency), fundamental - 40.0) << "second harmonic";
        EXPECT_GT (peakNear (3.0 * frequency), fundamental - 40.0) << "third harmonic";
        double worst = -1000.0, worstAt = 0.0;
        for (std::size_t bin = 0; bin < n / 2; ++bin)
        {
            const double f = (double) bin * binHz, harmonic = std::round (f / frequency);
            if (std::abs (f - harmonic * frequency) <= 12.0 * binHz)
                continue; // a harmonic, or DC
            if (db[bin] > worst)
            {
                worst = db[bin];
                worstAt = f;
            }
        }
        EXPECT_LT (worst - fundamental, -80.0) << "at " << worstAt << " Hz";
        RecordProperty ("worstOther" + std::to_string ((int) rate), std::to_string (worst - fundamental));
    }
}

TEST (Drive, LatencyIsTheDelayAtLowFrequencies)
{
    // The phase delay of a low sine, at no drive and at full drive on a small signal; the DC
    // blocker's lead is within 0.04 samples from 1 kHz up.
    constexpr double rate = 48000.0;
    const double latency = DriveState<float>::latencySamples();
    EXPECT_GT (latency, 2.0);
    EXPECT_LT (latency, 5.0);
    for (const float amount : { 0.0f, 1.0f })
        for (const double frequency : { 1000.0, 2000.0 })
        {
            SCOPED_TRACE (testing::Message() << "amount " << amount << ", " << frequency << " Hz");
            std::vector<float> x (96000);
            for (std::size_t k = 0; k < x.size(); ++k)
                x[k] = sine (0.001, frequency, rate, (int) k);
            const auto y = run (x, amount, rate);
            const auto ratio = amplitudeAt (y, 48000, 48000, frequency, rate)
                             / amplitudeAt (x, 48000, 48000, frequency, rate);
            const double delay = -std::arg (ratio) / (2.0 * pi * frequency / rate);
            EXPECT_NEAR (delay, latency, 0.05);
        }
}

// What the loop needs of it: quiet signals keep their level at every amount, loud ones are
// pressed down at full drive, and no sine at any level comes out with more of its own frequency
// than went in, so feeding back through it cannot make a loop grow.
TEST (Drive, NeverAddsGainAndCompressesLoudSignals)
{
    constexpr double rate = 48000.0;
    for (const float amount : { 0.0f, 0.3f, 0.6f, 1.0f })
        for (const double frequency : { 100.0, 1000.0, 6000.0, 12000.0 })
            for (const double amplitude : { 0.001, 0.05, 0.2, 0.5, 1.0, 4.0, 100.0 })
            {
                SCOPED_TRACE (testing::Message()
                              << "amount " << amount << ", " << frequency << " Hz, amplitude " << amplitude);
                std::vector<float> x (24000);
                for (std::size_t k = 0; k < x.size(); ++k)
                    x[k] = sine (amplitude, frequency, rate, (int) k);
                const double gain = std::abs (amplitudeAt (run (x, amount, rate), 12000, 12000, frequency, rate)
                                              / amplitudeAt (x, 12000, 12000, frequency, rate));
                // Within single precision's rounding around the working point (1e-5 is 0.0001 dB).
                EXPECT_LE (gain, 1.0 + 1e-5) << std::setprecision (9) << gain;
                if (amplitude <= 0.001 || amount == 0.0f)
                {
                    EXPECT_GT (gain, frequency > 100.0 ? 0.9999 : 0.998); // the DC blocker, low down
                }
                if (amount == 1.0f && amplitude >= 0.5)
                {
                    EXPECT_LT (gain, 0.75);
                }
            }
}

TEST (Drive, LoopThroughItAtUnityGainDoesNotGrow)
{
    // A burst goes round a 100-sample loop with no loss of its own, through full drive, a
    // thousand times: each pass may only lose.
    FlushDenormals flush;
    const auto c = driveCoefficients (1.0f, 48000.0f);
    DriveState<float> state;
    std::vector<float> line (100, 0.0f);
    const auto burst = busySignal (100, 1.5f, 3u);
    float firstPass = 0.0f, lastPass = 0.0f;
    for (int pass = 0; pass < 1000; ++pass)
    {
        float peak = 0.0f;
        for (std::size_t k = 0; k < line.size(); ++k)
        {
            line[k] = state.process (line[k] + (pass == 0 ? burst[k] : 0.0f), c);
            peak = std::max (peak, std::abs (line[k]));
        }
        if (pass == 1)
            firstPass = peak;
        lastPass = peak;
    }
    EXPECT_GT (firstPass, 0.1f);
    EXPECT_LE (lastPass, firstPass);
}

TEST (Drive, GoesSmoothlyToNoDrive)
{
    // A small change of amount makes a small change of the output, down to none at all, so a
    // fade of the amount in or out never clicks.
    const auto x = busySignal (4800, 0.7f, 11u);
    for (const float amount : { 0.0f, 0.1f, 0.5f, 0.9f })
    {
        SCOPED_TRACE (amount);
        const auto a = run (x, amount), b = run (x, amount + 0.001f);
        float largest = 0.0f;
        for (std::size_t k = 0; k < x.size(); ++k)
            largest = std::max (largest, std::abs (a[k] - b[k]));
        EXPECT_LT (largest, 0.003f);
    }
    EXPECT_EQ (driveCurve (0.37f, 0.0f), 0.37f);
}

TEST (Drive, SilenceStaysSilentAndSoundDiesToExactZero)
{
    FlushDenormals flush;
    constexpr float rate = 48000.0f;
    for (const float amount : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (amount);
        const auto c = driveCoefficients (amount, rate);
        DriveState<float> state;
        for (int k = 0; k < 1000; ++k)
            ASSERT_EQ (state.process (k % 2 == 0 ? 0.0f : -0.0f, c), 0.0f) << k;
        for (const float x : busySignal (4800, 1.0f, 5u))
            state.process (x, c);
        // The DC blocker's pole is the slowest; four seconds take it below the smallest normal.
        int lastNonZero = -1;
        for (int k = 0; k < 4 * (int) rate; ++k)
            if (state.process (0.0f, c) != 0.0f)
                lastNonZero = k;
        EXPECT_LT (lastNonZero, 3 * (int) rate);
    }
}

TEST (Drive, FiniteForAnyInput)
{
    const float huge = std::numeric_limits<float>::max(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> inputs {
        { huge, -huge, huge, -huge }, { inf, -inf, inf, 0.0f }, { 1e30f, 1e30f, 1e30f, 1e30f },
        { -3e7f, 3e7f, -1e-30f, 5e5f }, { 1e6f, -1e6f, 1e6f, -1e6f },
    };
    for (const float amount : { 0.0f, 0.01f, 0.5f, 1.0f })
        for (const auto& input : inputs)
        {
            const auto c = driveCoefficients (amount, 44100.0f);
            DriveState<float> state;
            for (int k = 0; k < 4000; ++k)
            {
                const float y = state.process (input[(std::size_t) k % input.size()], c);
                ASSERT_TRUE (std::isfinite (y)) << "amount " << amount << ", input " << input[0] << ", sample " << k;
            }
        }
    for (const float amount : { -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto c = driveCoefficients (amount, 48000.0f);
        EXPECT_TRUE (std::isfinite (c.hardness) && std::isfinite (c.restore) && std::isfinite (c.atBias));
        EXPECT_LE (c.hardness, fullDriveHardness);
    }
}

TEST (Drive, ResetAndRestGoBackToRest)
{
    const auto c = driveCoefficients (0.8f, 48000.0f);
    const auto noise = busySignal (500, 1.0f, 9u), after = busySignal (500, 0.6f, 21u);
    const auto fresh = run (after, 0.8f);

    DriveState<float> state;
    for (const float x : noise)
        state.process (x, c);
    state.reset();
    for (std::size_t k = 0; k < after.size(); ++k)
        ASSERT_TRUE (sameBits (state.process (after[k], c), fresh[k])) << k;

    // One lane at rest, the others going on as they were.
    DriveState<Float4> lanes;
    DriveState<float> goingOn;
    for (const float x : noise)
    {
        lanes.process (x - Float4 {}, c);
        goingOn.process (x, c);
    }
    lanes.rest (2);
    for (std::size_t k = 0; k < after.size(); ++k)
    {
        const Float4 y = lanes.process (after[k] - Float4 {}, c);
        const float expected = goingOn.process (after[k], c);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE (sameBits (y[lane], lane == 2 ? fresh[k] : expected)) << k << ", lane " << lane;
    }
}

namespace
{
template <std::size_t n>
double halfBandGainDb (const std::array<float, n>& c, double f)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * f), z2 = z1 * z1;
    std::complex<double> even = 1.0, odd = 1.0;
    for (std::size_t i = 0; i < n; ++i)
        (i % 2 == 0 ? even : odd) *= ((double) c[i] + z2) / (1.0 + (double) c[i] * z2);
    return 20.0 * std::log10 (std::abs (0.5 * (even + z1 * odd)));
}
} // namespace

TEST (Drive, HalfBandsStopWhatWouldFoldBack)
{
    struct Case
    {
        const char* name;
        double (*gainDb) (double);
        double passEdge, stopEdge, stopDb;
    };
    const Case cases[] {
        { "outer", [] (double f) { return halfBandGainDb (halfBands::outer, f); }, 0.2396, 0.2604, -87.0 },
        { "inner", [] (double f) { return halfBandGainDb (halfBands::inner, f); }, 0.12, 0.38, -78.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (double f = 0.0; f <= c.passEdge; f += 0.0005)
            ASSERT_GT (c.gainDb (f), -0.001) << f;
        for (double f = c.stopEdge; f <= 0.5; f += 0.0001)
            ASSERT_LT (c.gainDb (f), c.stopDb) << f;
    }
}
