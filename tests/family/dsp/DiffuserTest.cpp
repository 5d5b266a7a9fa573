#include "family/dsp/Diffuser.h"
#include "family/dsp/FlushDenormals.h"
#include "support/Fourier.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using namespace family::dsp;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

struct Case
{
    double rate;
    int network;
};

std::vector<Case> everyRateAndNetwork()
{
    std::vector<Case> cases;
    for (const double rate : rates)
        for (int network = 0; network < diffuserNetworks; ++network)
            cases.push_back ({ rate, network });
    return cases;
}

// A click through the chain `passes` times, as a loop passes a repeat through it, over `length`
// samples: long enough for the response to fall far below single precision.
std::vector<double> clickThrough (const Case& c, float amount, int passes, int length)
{
    std::vector<double> response ((std::size_t) length);
    response[0] = 1.0;
    const auto coefficients = diffuserCoefficients (amount);
    for (int pass = 0; pass < passes; ++pass)
    {
        Diffuser<float> chain;
        chain.prepare (c.rate, c.network);
        for (auto& x : response)
            x = chain.process ((float) x, coefficients);
    }
    return response;
}

int longEnough (double rate) { return (int) (0.8 * rate); }

double energyOf (const std::vector<double>& x)
{
    double sum = 0.0;
    for (const double v : x)
        sum += v * v;
    return sum;
}

double decibels (double energyRatio) { return 10.0 * std::log10 (energyRatio); }

// The span holding the middle 90 % of the response's energy, in samples: from where 5 % has
// arrived to where 95 % has. A tail's threshold (the last sample above -40 dB, say) would measure
// the exponential tail, whose length says little about how smeared the sound is.
double middleNinetyPercent (const std::vector<double>& x)
{
    const double total = energyOf (x);
    double sum = 0.0;
    int first = -1, last = -1;
    for (int n = 0; n < (int) x.size(); ++n)
    {
        sum += x[(std::size_t) n] * x[(std::size_t) n];
        if (first < 0 && sum >= 0.05 * total)
            first = n;
        if (last < 0 && sum >= 0.95 * total)
            last = n;
    }
    return last - first;
}

double energyCentre (const std::vector<double>& x)
{
    double moment = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
        moment += (double) n * x[n] * x[n];
    return moment / energyOf (x);
}

using Complex = std::complex<double>;

// The response's gain (as a factor) and delay (in samples) at every frequency from 20 Hz to
// 20 kHz that the transform resolves.
struct FrequencyResponse
{
    std::vector<double> gain, delay;
};

FrequencyResponse responseOf (const std::vector<double>& x, double rate)
{
    std::size_t n = 1;
    while (n < x.size())
        n <<= 1;
    std::vector<Complex> h (n), weighted (n);
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        h[k] = x[k];
        weighted[k] = (double) k * x[k];
    }
    fourier::transform (h);
    fourier::transform (weighted);
    FrequencyResponse r;
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        const double hz = (double) k * rate / (double) n;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        r.gain.push_back (std::abs (h[k]));
        // The group delay, -dφ/dω, from the transforms of h[n] and n h[n].
        r.delay.push_back ((weighted[k] / h[k]).real());
    }
    return r;
}

// How much longer than the average the most lingering frequency stays: a response that rings at
// a pitch holds its resonant frequencies many times longer than the rest.
double longestDelayOverAverage (const std::vector<double>& x, double rate)
{
    const auto r = responseOf (x, rate);
    double longest = 0.0, sum = 0.0;
    for (const double d : r.delay)
    {
        longest = std::max (longest, d);
        sum += d;
    }
    return longest / (sum / (double) r.delay.size());
}

constexpr double ringingLimit = 4.5;

// A single Schroeder section, in double precision: what rings at a pitch.
std::vector<double> singleSectionFourTimes (double rate, double milliseconds, double g)
{
    const int length = (int) (milliseconds * 0.001 * rate);
    std::vector<double> x ((std::size_t) longEnough (rate) * 2);
    x[0] = 1.0;
    for (int pass = 0; pass < 4; ++pass)
    {
        std::vector<double> v (x.size());
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const double delayed = n >= (std::size_t) length ? v[n - (std::size_t) length] : 0.0;
            v[n] = x[n] + g * delayed;
            x[n] = delayed - g * v[n];
        }
    }
    return x;
}

float noise (unsigned& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return (float) (seed >> 8) / 16777216.0f - 0.5f;
}
} // namespace

TEST (Diffuser, EveryLaneIsBitForBitTheScalarChainOfItsNetwork)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        Diffuser<Float4> lanes;
        lanes.prepare (rate);
        std::array<Diffuser<float>, 4> scalar;
        for (int lane = 0; lane < 4; ++lane)
        {
            scalar[(std::size_t) lane].prepare (rate, lane % 2);
            EXPECT_EQ (lanes.delaySamples (lane), scalar[(std::size_t) lane].delaySamples());
        }
        EXPECT_NE (lanes.delaySamples (0), lanes.delaySamples (1)) << "the lines share a network";
        unsigned seed = 7;
        const int length = (int) (0.2 * rate);
        for (int n = 0; n < length; ++n)
        {
            // The amount glides through its range, as a smoothed control would.
            const auto c = diffuserCoefficients ((float) n / (float) length);
            const Float4 x { noise (seed), noise (seed), noise (seed), noise (seed) };
            const Float4 y = lanes.process (x, c);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (y[lane]),
                           std::bit_cast<std::uint32_t> (scalar[(std::size_t) lane].process (x[lane], c)))
                    << "sample " << n << ", lane " << lane;
        }
    }
}

// A span at once gives the samples one at a time gives, bit for bit, for spans shorter and longer
// than the shortest section and across the sections' wrap-arounds.
TEST (Diffuser, ASpanIsBitForBitItsSamplesOneByOne)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        Diffuser<Float4> bySpan, bySample;
        bySpan.prepare (rate);
        bySample.prepare (rate);
        unsigned seed = 11;
        int n = 0;
        const int length = (int) (0.2 * rate);
        for (int span = 1; n < length; span = span % 67 + 5)
        {
            // The amount glides, in steps a span long, as the loop's smoothed control gives it.
            const auto c = diffuserCoefficients ((float) n / (float) length);
            std::vector<Float4> x ((std::size_t) span);
            for (auto& v : x)
                v = Float4 { noise (seed), noise (seed), 0.0f, 0.0f };
            auto y = x;
            bySpan.processSpan (y.data(), span, c);
            for (int k = 0; k < span; ++k, ++n)
            {
                const Float4 expected = bySample.process (x[(std::size_t) k], c);
                for (int lane = 0; lane < 2; ++lane)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (y[(std::size_t) k][lane]),
                               std::bit_cast<std::uint32_t> (expected[lane]))
                        << "sample " << n << " in a span of " << span << ", lane " << lane;
            }
        }
    }
}

TEST (Diffuser, SectionLengthsArePrimesThatScaleWithTheRate)
{
    for (const auto& c : everyRateAndNetwork())
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, network " << c.network);
        const auto lengths = diffuserLengths (c.network, c.rate);
        int total = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s)
        {
            for (int d = 2; d * d <= lengths[s]; ++d)
                EXPECT_NE (lengths[s] % d, 0) << lengths[s];
            for (std::size_t t = 0; t < s; ++t)
                EXPECT_NE (lengths[s], lengths[t]);
            total += lengths[s];
        }
        // The delay it adds, about 4.7 ms at every rate.
        EXPECT_NEAR (total / c.rate, 0.0047, 0.0001);
    }
}

TEST (Diffuser, KeepsTheEnergyOfAClickAndEveryFrequencysGain)
{
    for (const auto& c : everyRateAndNetwork())
        for (const float amount : { 0.3f, 1.0f })
            for (const int passes : { 1, 4 })
            {
                SCOPED_TRACE (testing::Message() << c.rate << " Hz, network " << c.network << ", amount " << amount
                                                 << ", " << passes << " passes");
                const auto response = clickThrough (c, amount, passes, longEnough (c.rate));
                EXPECT_NEAR (decibels (energyOf (response)), 0.0, 0.1);
                for (const double gain : responseOf (response, c.rate).gain)
                    ASSERT_NEAR (20.0 * std::log10 (gain), 0.0, 0.05);
            }
}

TEST (Diffuser, AClicksFourthPassIsSpreadOverThirtyMilliseconds)
{
    for (const auto& c : everyRateAndNetwork())
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, network " << c.network);
        const auto fourth = clickThrough (c, 1.0f, 4, longEnough (c.rate));
        EXPECT_GE (middleNinetyPercent (fourth) / c.rate, 0.030);
        // Each pass smears more than the one before.
        double before = 0.0;
        for (int passes = 1; passes <= 3; ++passes)
        {
            const double spread = middleNinetyPercent (clickThrough (c, 1.0f, passes, longEnough (c.rate)));
            EXPECT_GT (spread, before);
            before = spread;
        }
        EXPECT_GT (middleNinetyPercent (fourth), before);
    }
}

TEST (Diffuser, PutsTheEnergyCentreOfAClickItsDelayLateAtEveryAmount)
{
    for (const auto& c : everyRateAndNetwork())
        for (const float amount : { 0.0f, 0.01f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, network " << c.network << ", amount " << amount);
            Diffuser<float> chain;
            chain.prepare (c.rate, c.network);
            const auto fourth = clickThrough (c, amount, 4, longEnough (c.rate));
            EXPECT_NEAR (energyCentre (fourth), 4.0 * chain.delaySamples(), 0.5);
        }
}

TEST (Diffuser, HasNoFrequencyThatLingersAtAPitch)
{
    for (const auto& c : everyRateAndNetwork())
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, network " << c.network);
        EXPECT_LT (longestDelayOverAverage (clickThrough (c, 1.0f, 4, longEnough (c.rate)), c.rate), ringingLimit);
    }
    // The check tells a ringing all-pass: a single long section at 0.9 (and even at 0.7, which a
    // chain of unequal lengths spreads out) holds its resonant frequencies many times longer.
    for (const double g : { 0.9, 0.7 })
    {
        SCOPED_TRACE (g);
        EXPECT_GT (longestDelayOverAverage (singleSectionFourTimes (48000.0, 10.0, g), 48000.0), ringingLimit);
    }
}

TEST (Diffuser, AtAmountZeroIsExactlyADelayAndLeavesItContinuously)
{
    const Case c { 48000.0, 0 };
    Diffuser<float> chain;
    chain.prepare (c.rate, c.network);
    const int delay = chain.delaySamples();
    std::vector<float> input (4800);
    unsigned seed = 3;
    for (auto& x : input)
        x = noise (seed);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ (chain.process (input[n], diffuserCoefficients (0.0f)),
                   n >= (std::size_t) delay ? input[n - (std::size_t) delay] : 0.0f)
            << n;

    // What a small amount adds to the pure delay shrinks with the square of the amount: no step
    // as the amount leaves 0, so a fade from 0 never clicks.
    std::vector<double> pure ((std::size_t) longEnough (c.rate));
    pure[(std::size_t) delay] = 1.0;
    for (const float amount : { 0.001f, 0.01f, 0.1f })
    {
        SCOPED_TRACE (amount);
        const auto response = clickThrough (c, amount, 1, longEnough (c.rate));
        double difference = 0.0;
        for (std::size_t n = 0; n < pure.size(); ++n)
            difference += (response[n] - pure[n]) * (response[n] - pure[n]);
        const double g = diffuserMaxGain * amount;
        EXPECT_LT (difference, 10.0 * g * g);
        EXPECT_GT (difference, 1.0 * g * g);
    }
}

TEST (Diffuser, FilledAsAPureDelayContinuesAsIfItHadRunOnThePastInput)
{
    // A chain that has run at amount 0 holds only its past input: one filled with that input
    // must go on bit for bit as it does, at any amount, lane by lane.
    const double rate = 48000.0;
    Diffuser<Float4> ran, filled;
    ran.prepare (rate);
    filled.prepare (rate);
    std::vector<Float4> input (3000);
    unsigned seed = 11;
    for (auto& x : input)
        x = Float4 { noise (seed), noise (seed), noise (seed), noise (seed) };
    const int switchAt = 1000;
    for (int n = 0; n < switchAt; ++n)
        ran.process (input[(std::size_t) n], diffuserCoefficients (0.0f));
    filled.fillAsPureDelay ([&] (int lane, int k) { return input[(std::size_t) (switchAt - k)][lane]; });
    for (int n = switchAt; n < (int) input.size(); ++n)
    {
        const auto c = diffuserCoefficients ((float) (n - switchAt) / 1000.0f);
        const Float4 a = ran.process (input[(std::size_t) n], c), b = filled.process (input[(std::size_t) n], c);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (a[lane]), std::bit_cast<std::uint32_t> (b[lane]))
                << "sample " << n << ", lane " << lane;
    }
}

TEST (Diffuser, InAFeedbackLoopTheRepeatsDieAwayAsBefore)
{
    // A loop that reads its line the chain's delay early: each repeat's energy is the feedback's
    // square times the one before, as without the chain, however smeared it is.
    const double rate = 48000.0;
    const int loopDelay = 12000;
    const float feedback = 0.7f;
    for (int network = 0; network < diffuserNetworks; ++network)
    {
        SCOPED_TRACE (network);
        Diffuser<float> chain;
        chain.prepare (rate, network);
        const int readDelay = loopDelay - chain.delaySamples();
        const int repeats = 10;
        std::vector<float> line ((std::size_t) loopDelay * (repeats + 2)), out (line.size());
        for (std::size_t n = 0; n < line.size(); ++n)
        {
            const float read = n >= (std::size_t) readDelay ? line[n - (std::size_t) readDelay] : 0.0f;
            out[n] = chain.process (read, diffuserCoefficients (1.0f));
            line[n] = (n == 0 ? 1.0f : 0.0f) + feedback * out[n];
        }
        // Repeat k in the window of one loop around k delays.
        for (int k = 1; k <= repeats; ++k)
        {
            double energy = 0.0;
            for (int n = k * loopDelay - loopDelay / 2; n < k * loopDelay + loopDelay / 2; ++n)
                energy += (double) out[(std::size_t) n] * out[(std::size_t) n];
            EXPECT_NEAR (decibels (energy), decibels (std::pow (feedback, 2.0 * (k - 1))), 0.1) << "repeat " << k;
        }
    }
}

TEST (Diffuser, ComesToRestOnSilenceAndResetsToRest)
{
    // As the loop runs it: with denormal numbers flushed, the recursion's tail reaches zero.
    const FlushDenormals flushed;
    Diffuser<Float4> chain;
    chain.prepare (48000.0);
    EXPECT_TRUE (chain.holdsSilence());
    chain.process (Float4 { 1.0f, -1.0f, 0.0f, 0.0f }, diffuserCoefficients (1.0f));
    EXPECT_FALSE (chain.holdsSilence());
    for (int n = 0; n < 48000; ++n)
        chain.process (Float4 {}, diffuserCoefficients (1.0f));
    EXPECT_TRUE (chain.holdsSilence());

    chain.process (Float4 { 1.0f, -1.0f, 0.0f, 0.0f }, diffuserCoefficients (1.0f));
    chain.reset();
    EXPECT_TRUE (chain.holdsSilence());
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (chain.process (Float4 {}, diffuserCoefficients (1.0f))[0], 0.0f);
}
