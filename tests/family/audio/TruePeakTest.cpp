/*
 * Checks the level meters and the interpolator that finds peaks between samples. Meter hands
 * blocks straight to the output tap of an IoStage, past gains and processing. The tap gathers
 * peaks, clips and a sample count over successive blocks until a reader takes them by exchanging
 * in a zero, so tests empty it wherever an earlier block would hide a later one. TruePeak is also
 * run alone against a plain sum over its own coefficients, where the results must be equal to the
 * last bit.
 */
#include "family/audio/TruePeak.h"
#include "family/audio/IoStage.h"

#include <gtest/gtest.h>

#include <cmath>

using family::IoStage;

namespace
{
struct Meter
{
    explicit Meter (bool truePeak) { stage.setTruePeakMode (truePeak); }

    // Each inner vector is one channel, and all must be as long as the first, whose size sets the
    // block length. With knownSilent the caller promises that the samples are all zero.
    void feed (const std::vector<std::vector<float>>& channels, bool knownSilent = false)
    {
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        // The buffer refers to the vectors' memory without copying it. Its constructor wants
        // non-const pointers, hence the cast, and the block itself is const.
        const juce::AudioBuffer<float> block (const_cast<float* const*> (pointers.data()), (int) pointers.size(),
                                              channels.empty() ? 0 : (int) channels[0].size());
        stage.feedMeter (stage.outputTap(), block, knownSilent);
    }

    // Reading the flag clears it, so a second call without new sound in between gives false.
    bool takeClip() { return tap().clip.exchange (false); }
    family::MeterTap& tap() { return stage.outputTap(); }

    IoStage stage;
};

// The samples run 0.707, 0.707, -0.707, -0.707 and repeat, with the crest of 1 halfway between two
// equal ones. For lengths divisible by 4, blocks fed one after another continue the sine without a
// jump.
std::vector<float> quarterRateSine (int length)
{
    // Samples at +-0.707 of the crest: the peaks fall between the samples.
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] =
            (float) std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0);
    return x;
}
} // namespace

TEST (TruePeak, FilterPhasesHaveUnityGainAtDc)
{
    family::TruePeak filter;
    for (int p = 0; p < 4; ++p)
    {
        float sum = 0.0f;
        // The four phases are interleaved: tap k of phase p lies at 4k + p. When each phase sums
        // to 1, a constant signal keeps its level in every interpolated position.
        for (int k = 0; k < 32; ++k)
            sum += filter.getCoefficients()[(size_t) (4 * k + p)];
        EXPECT_NEAR (sum, 1.0f, 1e-6f) << "phase " << p;
    }
    // Index 127 is 4 x 31 + 3, the last tap of phase 3.
    EXPECT_EQ (filter.getCoefficients()[127], 0.0f);
    // Phase 3 holds the centre tap: the input delayed by 15 samples.
    EXPECT_NEAR (filter.getCoefficients()[4 * 15 + 3], 1.0f, 1e-6f);
}

TEST (TruePeak, FindsTheCrestBetweenSamples)
{
    for (const bool truePeak : { false, true })
    {
        Meter meter (truePeak);
        // The interpolator rings at the sine's onset: measure the steady sine.
        meter.feed ({ quarterRateSine (480), quarterRateSine (480) });
        // Drops the peak found during the onset but leaves the interpolator's history alone, so
        // the second block goes on from a steady sine. The clip flag is not taken here, so the
        // check at the end covers both blocks.
        meter.tap().peak[0] = 0.0f;
        meter.feed ({ quarterRateSine (480), quarterRateSine (480) });
        const float peak = meter.tap().peak[0].load();
        if (truePeak)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), 0.0f, 0.1f);
        else
            EXPECT_NEAR (peak, 0.7071f, 1e-3f);
        EXPECT_FALSE (meter.takeClip());
    }
}

TEST (MeterTap, ClipsAboveFullScaleOrOnTheThirdFlatSample)
{
    // A run counts by magnitude, so 1, -1, 1 is three in a row. In the second case 0.2 ends the
    // first pair, and two pairs never make three. A single 1.01 clips at once, while 0.99 is too
    // low to count however long it lasts.
    const struct
    {
        const char* name;
        std::vector<std::vector<float>> blocks;
        bool clips;
    } cases[] = {
        { "three at full scale", { { 0.2f, 1.0f, -1.0f, 1.0f, 0.2f } }, true },
        { "two at full scale", { { 0.2f, 1.0f, 1.0f, 0.2f, 1.0f, 1.0f, 0.1f } }, false },
        { "three at 0.9995", { { 0.9995f, 0.9995f, 0.9995f } }, true },
        { "run across blocks", { { 0.1f, 1.0f, 1.0f }, { 1.0f, 0.1f } }, true },
        { "one over full scale", { { 0.1f, 1.01f, 0.1f } }, true },
        { "an over neither extends nor breaks a run", { { 1.0f, 1.0f, 1.5f, 1.0f } }, true },
        { "just below", { { 0.99f, 0.99f, 0.99f, 0.99f } }, false },
    };
    for (const auto& c : cases)
    {
        // A new meter for each case, because runs carry over from block to block.
        Meter meter (false);
        for (const auto& block : c.blocks)
            meter.feed ({ block });
        EXPECT_EQ (meter.takeClip(), c.clips) << c.name;
    }
}

TEST (MeterTap, GathersUntilTakenAndCountsChannels)
{
    Meter meter (false);
    meter.feed ({ { 0.5f, -0.8f }, { 0.1f, 0.2f } });
    meter.feed ({ { 0.3f, 0.1f }, { 0.9f, 0.1f } });
    // Channel 0 has seen 0.5, 0.8, 0.3 and 0.1 in magnitude, so 0.8 stays. Samples count once for
    // all channels: two blocks of 2 give 4, not 8.
    EXPECT_EQ (meter.tap().peak[0].load(), 0.8f);
    EXPECT_EQ (meter.tap().peak[1].load(), 0.9f);
    EXPECT_EQ (meter.tap().samples.load(), 4);
    EXPECT_EQ (meter.tap().channels.load(), 2);

    meter.feed ({ { 0.1f, 0.1f, 0.1f } });
    // The channel count is that of the latest block, whereas the sample count goes on adding: 4 +
    // 3 = 7.
    EXPECT_EQ (meter.tap().channels.load(), 1);
    EXPECT_EQ (meter.tap().samples.load(), 7);

    meter.feed ({ { 0.1f }, { 0.2f }, { 0.99f } }); // a third channel is not metered
    EXPECT_EQ (meter.tap().channels.load(), 2);
    EXPECT_EQ (meter.tap().peak[1].load(), 0.9f);

    EXPECT_EQ (meter.tap().samples.exchange (0), 8);
    EXPECT_EQ (meter.tap().peak[0].exchange (0.0f), 0.8f);
    meter.feed ({ { 0.25f } });
    // The smaller 0.25 can show because the exchange before it set the peak back to zero.
    EXPECT_EQ (meter.tap().peak[0].load(), 0.25f);
    EXPECT_EQ (meter.tap().samples.load(), 1);
}

TEST (TruePeak, BlocksGiveExactlyTheSampleBySampleValuesInEveryVersion)
{
    using family::dsp::VectorUnit;
    for (const auto unit : { VectorUnit::portable, VectorUnit::avx2, VectorUnit::avx512 })
    {
        // Instructions that the processor lacks would crash the test, so such a version is
        // skipped.
        if (! family::dsp::canRun (unit))
            continue;
        SCOPED_TRACE ((int) unit);
        // Each sample straight from the filter's description: four 32-tap sums over the ring.
        family::TruePeak meter (unit);
        const auto& coeffs = meter.getCoefficients();
        float ring[32] = {};
        int pos = 0;
        const auto plainPush = [&] (float x)
        {
            // Moves on first and then writes, so pos is the newest sample and tap k looks k
            // samples back. Adding 32 keeps the index positive: from pos 2, tap 5 reads slot 29.
            pos = (pos + 1) % 32;
            ring[pos] = x;
            float peak = std::abs (x);
            for (int p = 0; p < 4; ++p)
            {
                // The sum runs from the newest sample to the oldest. Float addition depends on its
                // order and the comparison below is exact, so reordering this loop can break it.
                float y = 0.0f;
                for (int k = 0; k < 32; ++k)
                    y += coeffs[(size_t) (4 * k + p)] * ring[(pos - k + 32) % 32];
                peak = std::max (peak, std::abs (y));
            }
            return peak;
        };

        juce::Random random (12);
        // Neither the meter nor the ring is reset between lengths, so each block depends on the
        // history left by the one before. Single samples go through push(), which therefore has to
        // share that history with pushBlock().
        for (const int length : { 1, 5, 63, 64, 65, 200, 3, 1 })
        {
            std::vector<float> x ((size_t) length);
            for (auto& v : x)
                v = 2.0f * random.nextFloat() - 1.0f;
            float expected = 0.0f;
            for (float v : x)
                expected = std::max (expected, plainPush (v));
            EXPECT_EQ (length == 1 ? meter.push (x[0]) : meter.pushBlock (x.data(), length), expected) << length;
        }
    }
}

// A block known to be silent skips the meter's arithmetic: what the tap gathers, and what the
// interpolators go on to find, is the same as when the silence is measured sample by sample, right
// after sound (the interpolators still hold it) and long after.
TEST (MeterTap, KnownSilenceGathersWhatMeasuredSilenceDoes)
{
    for (const bool truePeak : { false, true })
    {
        Meter measured (truePeak), skipped (truePeak);
        const std::vector<std::vector<float>> sound { quarterRateSine (40), quarterRateSine (40) };
        // 24 samples are fewer than the filter's 32 taps, so the interpolators still hold sound
        // throughout the first silent block. By the end of the second, after 48, it has left them.
        const std::vector<std::vector<float>> silence { std::vector<float> (24), std::vector<float> (24) };
        for (auto* meter : { &measured, &skipped })
        {
            meter->feed (sound);
            meter->tap().peak[0].store (0.0f); // as a meter's refresh takes it
        }
        for (int block = 0; block < 4; ++block)
        {
            measured.feed (silence);
            skipped.feed (silence, true);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (skipped.tap().peak[ch].load(), measured.tap().peak[ch].load()) << truePeak << " " << block;
                // The run of flat samples must end in skipped silence too, or a later block could
                // complete a run that the silence had broken.
                EXPECT_EQ (skipped.tap().flatRun[ch], measured.tap().flatRun[ch]);
            }
            EXPECT_EQ (skipped.tap().samples.load(), measured.tap().samples.load());
            EXPECT_EQ (skipped.tap().clip.load(), measured.tap().clip.load());
        }
        for (auto* meter : { &measured, &skipped })
        {
            // Emptied once more so that the peak compared below comes from the new sound, whose
            // onset depends on what the interpolators kept.
            meter->tap().peak[0].store (0.0f);
            meter->feed (sound);
        }
        EXPECT_EQ (skipped.tap().peak[0].load(), measured.tap().peak[0].load()) << "the interpolators held the same";
    }
}
