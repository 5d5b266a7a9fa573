/*
 * Feeds constant levels through a processor's meter taps and checks what a level meter then reads,
 * draws, repaints and does on a click. Time passes by calls alone: a block goes into a tap,
 * refresh() takes it up, and the bar, hold and clip mark age by one step, so the tests count
 * refreshes instead of waiting. The peak mode belongs to the processor and is shared by its
 * meters, while the maximum, hold and clip mark belong to each meter.
 */
#include "family/state/Settings.h"
#include "family/ui/KitFixtures.h"
#include "family/ui/LevelMeter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace
{
// A meter of the kit processor, fed through the stage's real tap.
struct MeterBench
{
    explicit MeterBench (bool output = true, int channels = 2) : channelCount (channels)
    {
        clearSettings();
        processor.prepareToPlay (48000.0, 480);
        meter = std::make_unique<family::LevelMeter> (processor, output, 58, 14);
        meter->setSize (64, 520);
    }

    // One refresh period of a constant level (linear), then the meter's refresh.
    void feed (float level)
    {
        // 1600 samples at 48 kHz last a thirtieth of a second.
        juce::AudioBuffer<float> block (channelCount, 1600);
        for (int ch = 0; ch < channelCount; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, block.getNumSamples());
        // Both taps get the block, so the bench works whichever side the meter was made for.
        processor.io.feedMeter (processor.io.outputTap(), block);
        processor.io.feedMeter (processor.io.inputTap(), block);
        meter->refresh();
    }

    int channelCount;
    // Declared before the meter, which is built on it, so that the meter is destroyed first.
    KitProcessor processor { false };
    std::unique_ptr<family::LevelMeter> meter;
};
} // namespace

TEST (LevelMeter, FallsHoldsAndKeepsTheLoudestPeak)
{
    MeterBench m;
    m.feed (0.5f); // -6.02 dB
    EXPECT_NEAR (m.meter->getLevel (0), -6.02f, 0.01f);
    EXPECT_NEAR (m.meter->getHold (1), -6.02f, 0.01f);

    // Sixty refreshes of silence take 72 dB off the bar, down to -78.02, while the hold has not
    // moved; the 61st takes the first 0.6 dB off the hold.
    for (int i = 1; i <= 60; ++i)
        m.feed (0.0f);
    EXPECT_NEAR (m.meter->getLevel (0), -6.02f - 60 * 1.2f, 0.01f) << "silence: the bar falls 1.2 dB a refresh";
    EXPECT_NEAR (m.meter->getHold (0), -6.02f, 0.01f) << "still for 60 refreshes";
    m.feed (0.0f);
    EXPECT_NEAR (m.meter->getHold (0), -6.62f, 0.01f) << "then 0.6 dB a refresh";
    EXPECT_NEAR (m.meter->getMaximum(), 0.5f, 1e-6f);
    EXPECT_EQ (family::LevelMeter::numberText (m.meter->getMaximum()), "-6.0");
    EXPECT_EQ (family::LevelMeter::numberText (0.0f), "-inf");
    EXPECT_EQ (family::LevelMeter::numberText (1.0f), "0.0");

    // Starts from 0 dB to show that the bar falls at the very next refresh: it has no hold of its
    // own.
    MeterBench fall;
    fall.feed (1.0f);
    fall.feed (0.0f);
    EXPECT_NEAR (fall.meter->getLevel (0), -1.2f, 1e-4f);
}

TEST (LevelMeter, ClipMarkLightsForNinetyRefreshes)
{
    MeterBench m;
    m.feed (1.5f);
    EXPECT_TRUE (m.meter->clipShown());
    // The loud refresh counts as the first of the ninety: after 89 quiet ones the mark still
    // shows, and the next puts it out.
    for (int i = 0; i < 89; ++i)
        m.feed (0.1f);
    EXPECT_TRUE (m.meter->clipShown());
    m.feed (0.1f);
    EXPECT_FALSE (m.meter->clipShown());
}

TEST (LevelMeter, PictureModeCompressesAndNeverClips)
{
    testing_support::setVariable ("ZU_PICTURE", "1"); // read once per process: this test runs in a process of its own
    ASSERT_TRUE (family::LevelMeter::pictureMode());
    MeterBench m;
    // About 3.5 dB over full scale, a level that lights the mark outside picture mode.
    m.feed (1.5f);
    EXPECT_FALSE (m.meter->clipShown());
    MeterBench full;
    full.feed (1.0f);
    // Full scale lies 14 dB above the knee at -14, and 14 / 10 gives the exponent: 1 - exp (-1.4)
    // is about 0.753, so the bar stands 7.53 dB above the knee.
    EXPECT_NEAR (full.meter->getLevel (0), -14.0f + 10.0f * (1.0f - std::exp (-1.4f)), 0.01f);
    EXPECT_NEAR (full.meter->getLevel (0), -6.47f, 0.01f);
    testing_support::unsetVariable ("ZU_PICTURE");
}

TEST (LevelMeter, OneBarForMonoAndTheScaleOnTheBars)
{
    MeterBench mono (true, 1);
    mono.feed (0.5f);
    EXPECT_EQ (mono.meter->getChannels(), 1);
    MeterBench stereo;
    stereo.feed (0.5f);
    EXPECT_EQ (stereo.meter->getChannels(), 2);
    // Sixty dB take 400 pixels, from 106 down to 506, so -30 dB lies 200 pixels down, at 306. A
    // level over 0 dB stays at the top of the scale.
    EXPECT_FLOAT_EQ (stereo.meter->levelY (0.0f), 106.0f);
    EXPECT_FLOAT_EQ (stereo.meter->levelY (-60.0f), 506.0f);
    EXPECT_FLOAT_EQ (stereo.meter->levelY (-30.0f), 306.0f);
    EXPECT_FLOAT_EQ (stereo.meter->levelY (10.0f), 106.0f);
}

TEST (LevelMeter, ModeWordSwitchesBothMetersAndTheNumberResetsOnlyItsOwn)
{
    clearSettings();
    KitProcessor processor (false);
    processor.prepareToPlay (48000.0, 480);
    family::LevelMeter in (processor, false, 58, 14), out (processor, true, 58, 14);
    for (auto* m : { &in, &out })
        m->setSize (64, 520);
    juce::AudioBuffer<float> block (2, 480);
    // Over full scale, so both meters start with a lit clip mark and a maximum above 1; a reset of
    // either one can then be told from none.
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.2f, 480);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), 1.2f, 480);
    processor.io.feedMeter (processor.io.inputTap(), block);
    processor.io.feedMeter (processor.io.outputTap(), block);
    in.refresh();
    out.refresh();

    out.mouseDown (mouseAt (out, { 30.0f, 58.0f + 20.0f })); // the mode word
    EXPECT_TRUE (processor.io.truePeakMode());
    EXPECT_TRUE (family::truePeakPreferred());
    // The maximum is linear, so a cleared one is 0; a cleared hold is in dB and stands at -70
    // instead.
    EXPECT_EQ (out.getMaximum(), 0.0f);
    EXPECT_FALSE (out.clipShown());
    EXPECT_GT (in.getMaximum(), 1.0f) << "the other meter keeps its readings";
    EXPECT_TRUE (in.clipShown());

    in.mouseDown (mouseAt (in, { 30.0f, 58.0f + 35.0f })); // the number
    EXPECT_EQ (in.getMaximum(), 0.0f);
    EXPECT_FLOAT_EQ (in.getHold (0), -70.0f);
    EXPECT_TRUE (processor.io.truePeakMode()) << "the number leaves the mode alone";

    in.mouseDown (mouseAt (in, { 30.0f, 200.0f })); // elsewhere: nothing
    EXPECT_TRUE (processor.io.truePeakMode());
}

TEST (LevelMeter, RepaintsOnlyWhatMovedAndNothingWhenNothingDid)
{
    MeterBench m;
    // The first silence settles the display, so the loop starts from a picture already up to date.
    m.feed (0.0f);
    for (int i = 0; i < 3; ++i)
    {
        m.feed (0.0f);
        // feed() has refreshed once already, so this second refresh finds neither new audio nor a
        // changed level.
        EXPECT_FALSE (m.meter->refresh()) << "silence after silence shows nothing new";
        EXPECT_TRUE (m.meter->changedArea().isEmpty());
    }

    m.feed (0.5f);
    const auto bounds = m.meter->changedArea().getBounds();
    ASSERT_FALSE (bounds.isEmpty());
    EXPECT_LT (bounds.getWidth(), 64) << "the scale at the side is left alone";
    EXPECT_GE (bounds.getY(), 58 + 14) << "and so is the title";
    // The two bars are 8 pixels wide and begin at 26 and 37. The level rose to 106 + 6.02 * 400 /
    // 60, so the strip looked for begins at row 146.
    for (const int x : { 26, 37 })
        EXPECT_TRUE (m.meter->changedArea().containsRectangle ({ x, (int) m.meter->levelY (-6.02f), 8, 4 }))
            << "both bars where the level rose to";
}

TEST (LevelMeter, TheLevelFillsTheTracksRoundedShape)
{
    MeterBench m;
    m.feed (1.0f);
    const auto image = snapshot (*m.meter);
    const auto accent = juce::Colour (0xffef7d2d);
    // The foot of the scale is at 506, so the bar's last row is 505. Its columns run from 26 to
    // 33: 30 is well inside, while 26 and 33 are the corners.
    const int bottomRow = 520 - 14 - 1, left = 26;
    EXPECT_EQ (image.getPixelAt (left + 4, bottomRow), accent) << "the middle of the bar's foot is filled";
    EXPECT_NE (image.getPixelAt (left, bottomRow), accent) << "its corners are rounded, as the track's";
    EXPECT_NE (image.getPixelAt (left + 7, bottomRow), accent);
    EXPECT_NE (image.getPixelAt (left, 106), accent) << "and so are the top corners of a full bar";
}
