#include "editor/RepeatsView.h"
#include "editor/ControlTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr float width = 600.0f, height = 200.0f;

RepeatsDisplay freeDelay (float seconds, float feedback = 0.0f)
{
    RepeatsDisplay d;
    d.synced = false;
    d.delaySeconds = seconds;
    d.feedback = feedback;
    return d;
}

// Where the picture puts a time: 30 px in from the left, the span 14 px from the right.
float xOf (const RepeatsPicture& p, float seconds) { return 30.0f + (width - 44.0f) * seconds / p.span; }
} // namespace

TEST (RepeatsView, RepeatCountsAndSpan)
{
    const struct
    {
        float feedback, mix;
        int repeats;
    } cases[] = { { 0.0f, 0.3f, 1 }, { 0.35f, 0.3f, 5 }, { 0.95f, 0.5f, 12 }, { 0.95f, 0.0f, 1 } };
    for (const auto& c : cases)
    {
        auto d = freeDelay (0.4f, c.feedback);
        d.mix = c.mix;
        const auto p = repeatsPicture (d, width, height);
        EXPECT_EQ (p.repeats, c.repeats) << c.feedback << ", " << c.mix;
        EXPECT_FLOAT_EQ (p.span, ((float) c.repeats + 0.55f) * 0.4f);
        EXPECT_EQ (p.repeatBars().size(), (size_t) c.repeats);
    }
}

TEST (RepeatsView, BarsStandWhereAndAsLoudAsTheRepeats)
{
    // Mix 0: the sound fills its row, the one repeat is a 4 % stub at the faintest alpha.
    auto d = freeDelay (0.5f);
    d.mix = 0.0f;
    auto p = repeatsPicture (d, width, height);
    const float usable = p.rowHeight - 12.0f;
    ASSERT_EQ (p.soundBars().size(), 1u);
    EXPECT_FLOAT_EQ (p.soundBars()[0].getHeight(), usable);
    EXPECT_NEAR (p.repeatBars()[0].getHeight(), 0.04f * usable, 1e-4f);
    EXPECT_FLOAT_EQ (p.bars.back().alpha, 0.35f);
    EXPECT_FLOAT_EQ (p.repeatBars()[0].getCentreX(), xOf (p, 0.5f));

    // Wide: the left row at 3/4 of the time, the right row at the time, each repeat on both.
    d = freeDelay (0.4f, 0.5f);
    d.stereoMode = echo::StereoMode::wide;
    p = repeatsPicture (d, width, height);
    const auto repeats = p.repeatBars();
    ASSERT_EQ (repeats.size(), 2u * (size_t) p.repeats);
    for (int k = 0; k < p.repeats; ++k)
    {
        EXPECT_NEAR (repeats[(size_t) (2 * k)].getCentreX(), xOf (p, 0.75f * 0.4f * (float) (k + 1)), 1e-3f) << k;
        EXPECT_NEAR (repeats[(size_t) (2 * k + 1)].getCentreX(), xOf (p, 0.4f * (float) (k + 1)), 1e-3f) << k;
        EXPECT_LT (repeats[(size_t) (2 * k)].getBottom(), p.plot.getY() + p.rowHeight) << "left row";
        EXPECT_GT (repeats[(size_t) (2 * k + 1)].getY(), p.plot.getY() + p.rowHeight) << "right row";
    }
    EXPECT_EQ (p.soundBars().size(), 2u);

    // Cross: no sound on the right row; the repeats alternate left, right, left ...
    d.stereoMode = echo::StereoMode::cross;
    p = repeatsPicture (d, width, height);
    EXPECT_EQ (p.soundBars().size(), 1u);
    const auto crossed = p.repeatBars();
    for (size_t k = 0; k < crossed.size(); ++k)
        EXPECT_EQ (crossed[k].getY() > p.plot.getY() + p.rowHeight, k % 2 == 1) << k;
}

// Held, the duck knob shows each repeat as low as the ducker holds it while the sound plays (its
// full dip at the knob's amount), standing where the repeat stands.
TEST (RepeatsView, DuckShowsTheRepeatsAsLowAsTheSoundHoldsThem)
{
    auto d = freeDelay (0.4f, 0.5f);
    d.mix = 1.0f;
    d.highlight = Overlay::duck;
    for (const float amount : { 0.0f, 0.5f, 1.0f })
    {
        d.duck = amount;
        const auto p = repeatsPicture (d, width, height);
        const auto repeats = p.repeatBars();
        ASSERT_EQ (p.duckedBars.size(), repeats.size()) << amount;
        const float usable = p.rowHeight - 12.0f;
        for (size_t k = 0; k < repeats.size(); ++k)
        {
            EXPECT_FLOAT_EQ (p.duckedBars[k].getBottom(), repeats[k].getBottom());
            EXPECT_FLOAT_EQ (p.duckedBars[k].getCentreX(), repeats[k].getCentreX());
            // 48 dB fill the row; no bar goes below its 4 % stub.
            const float expected = std::max (repeats[k].getHeight() - usable * 30.0f * amount / 48.0f, 0.04f * usable);
            EXPECT_NEAR (p.duckedBars[k].getHeight(), expected, 1e-3f) << amount << ", repeat " << k;
        }
    }
    d.highlight = Overlay::feedback;
    EXPECT_TRUE (repeatsPicture (d, width, height).duckedBars.empty());
}

// Held, the motion knob draws each line's wander along the time axis, as deep as the knob, the
// two lines not in step.
TEST (RepeatsView, MotionDrawsEachLinesWanderAcrossTheSpan)
{
    auto d = freeDelay (0.5f, 0.6f);
    d.stereoMode = echo::StereoMode::pingPong;
    d.highlight = Overlay::motion;
    const auto depthOf = [] (const std::vector<juce::Point<float>>& points)
    {
        float lowest = points[0].y, highest = points[0].y;
        for (const auto& point : points)
            lowest = std::min (lowest, point.y), highest = std::max (highest, point.y);
        return highest - lowest;
    };
    d.motion = 1.0f;
    auto p = repeatsPicture (d, width, height);
    ASSERT_EQ (p.wanders.size(), 2u);
    for (const auto& line : p.wanders)
    {
        EXPECT_FLOAT_EQ (line.front().x, xOf (p, 0.0f));
        EXPECT_FLOAT_EQ (line.back().x, xOf (p, p.span));
        EXPECT_GT (depthOf (line), 10.0f);
        EXPECT_LE (depthOf (line), 28.0f);
    }
    // Each in its own row, and not the same curve moved down.
    EXPECT_LT (p.wanders[0][0].y, p.plot.getY() + p.rowHeight);
    EXPECT_GT (p.wanders[1][0].y, p.plot.getY() + p.rowHeight);
    float apart = 0.0f;
    for (size_t i = 0; i < p.wanders[0].size(); ++i)
        apart = std::max (apart,
                          std::abs ((p.wanders[1][i].y - p.wanders[1][0].y) - (p.wanders[0][i].y - p.wanders[0][0].y)));
    EXPECT_GT (apart, 5.0f);

    d.motion = 0.0f;
    p = repeatsPicture (d, width, height);
    for (const auto& line : p.wanders)
        EXPECT_FLOAT_EQ (depthOf (line), 0.0f);
}

// Held, the drive knob thickens and darkens each repeat, more with every pass and with the knob;
// the levels stay as they are.
TEST (RepeatsView, DriveThickensAndDarkensTheRepeatsPassByPass)
{
    auto d = freeDelay (0.4f, 0.6f);
    const auto plain = repeatsPicture (d, width, height);
    d.highlight = Overlay::drive;
    for (const float amount : { 0.0f, 0.5f, 1.0f })
    {
        d.drive = amount;
        const auto p = repeatsPicture (d, width, height);
        ASSERT_EQ (p.bars.size(), plain.bars.size());
        float lastWidth = 0.0f, lastDarken = -1.0f;
        for (size_t i = 0; i < p.bars.size(); ++i)
        {
            const auto& bar = p.bars[i];
            EXPECT_FLOAT_EQ (bar.area.getHeight(), plain.bars[i].area.getHeight()) << amount << ", bar " << i;
            EXPECT_FLOAT_EQ (bar.area.getCentreX(), plain.bars[i].area.getCentreX());
            if (bar.sound || amount == 0.0f)
            {
                EXPECT_FLOAT_EQ (bar.area.getWidth(), 10.0f) << amount << ", bar " << i;
                EXPECT_EQ (bar.darken, 0.0f);
                continue;
            }
            EXPECT_GT (bar.area.getWidth(), lastWidth) << amount << ", bar " << i;
            EXPECT_GT (bar.darken, lastDarken);
            EXPECT_LE (bar.area.getWidth(), 10.0f + 14.0f * amount);
            EXPECT_GE (bar.alpha, plain.bars[i].alpha) << "as full as before, or fuller";
            lastWidth = bar.area.getWidth(), lastDarken = bar.darken;
        }
        if (amount == 1.0f)
        {
            EXPECT_GT (p.bars.back().area.getWidth(), 20.0f) << "the last pass, well thickened";
        }
    }
    d.highlight = Overlay::feedback;
    EXPECT_FLOAT_EQ (repeatsPicture (d, width, height).bars.back().area.getWidth(), 10.0f) << "only while held";
}

// Held, the diffusion knob smears each repeat along the time axis, a little more than the one
// before, never as far as the next repeat on its row.
TEST (RepeatsView, DiffusionSmearsEachRepeatMoreThanTheOneBefore)
{
    for (const auto mode : { echo::StereoMode::stereo, echo::StereoMode::wide })
    {
        auto d = freeDelay (0.4f, 0.7f);
        d.stereoMode = mode;
        d.highlight = Overlay::diffusion;
        d.diffusion = 1.0f;
        const auto p = repeatsPicture (d, width, height);
        const auto repeats = p.repeatBars();
        ASSERT_EQ (p.smears.size(), repeats.size());
        const size_t perRepeat = mode == echo::StereoMode::wide ? 2 : 1;
        // Wide's left row repeats at 3/4 of the time.
        const auto spacingOf = [&] (size_t i)
        { return xOf (p, (i % perRepeat == 0 ? echo::leftRatioOf (mode) : 1.0f) * 0.4f) - xOf (p, 0.0f); };
        const float shortestSpacing = spacingOf (0);
        for (size_t i = 0; i < repeats.size(); ++i)
        {
            const auto& smear = p.smears[i];
            EXPECT_FLOAT_EQ (smear.getCentreX(), repeats[i].getCentreX()) << i;
            EXPECT_FLOAT_EQ (smear.getBottom(), repeats[i].getBottom());
            EXPECT_FLOAT_EQ (smear.getY(), repeats[i].getY());
            EXPECT_LT (smear.getWidth(), spacingOf (i)) << i;
            if (i >= perRepeat)
            {
                EXPECT_GT (smear.getWidth(), p.smears[i - perRepeat].getWidth()) << i;
            }
        }
        EXPECT_GT (p.smears.back().getWidth(), 0.6f * shortestSpacing) << "the last ones a wash";

        d.diffusion = 0.0f;
        for (const auto& smear : repeatsPicture (d, width, height).smears)
            EXPECT_FLOAT_EQ (smear.getWidth(), 10.0f) << "no smear beyond the bar";
        d.highlight = Overlay::none;
        EXPECT_TRUE (repeatsPicture (d, width, height).smears.empty());
    }
}

// Freeze on: the loop holds what is in it, so every repeat is as loud as the first, as far as the
// picture goes, with the held level drawn on to the end on each row; the caption says so.
TEST (RepeatsView, FrozenRepeatsHoldTheirLevel)
{
    for (const auto mode : { echo::StereoMode::stereo, echo::StereoMode::pingPong })
    {
        auto d = freeDelay (0.3f, 0.2f);
        d.stereoMode = mode;
        d.frozen = true;
        const auto p = repeatsPicture (d, width, height);
        EXPECT_EQ (p.repeats, 12) << "however low the feedback";
        const auto repeats = p.repeatBars();
        for (const auto& bar : repeats)
            EXPECT_FLOAT_EQ (bar.getHeight(), repeats.front().getHeight());
        ASSERT_EQ (p.holds.size(), (size_t) p.rows);
        for (size_t row = 0; row < p.holds.size(); ++row)
        {
            EXPECT_FLOAT_EQ (p.holds[row].getStartY(), repeats[row].getY()) << row;
            EXPECT_FLOAT_EQ (p.holds[row].getEndY(), repeats[row].getY());
            EXPECT_GT (p.holds[row].getEndX(), repeats.back().getRight());
        }
        EXPECT_EQ (p.caption, "FROZEN: THE REPEATS HOLD");

        d.frozen = false;
        const auto fading = repeatsPicture (d, width, height);
        EXPECT_TRUE (fading.holds.empty());
        EXPECT_EQ (fading.repeats, 3);
        EXPECT_EQ (fading.caption, "THE SOUND, THEN ITS REPEATS");
    }
}

TEST (RepeatsView, TimeLinesBeatLinesAndTheirTexts)
{
    // Free, no host tempo: a step that keeps at most nine steps across the span.
    const struct
    {
        float span, step;
    } steps[] = { { 0.45f, 0.05f }, { 1.2f, 0.25f }, { 20.0f, 2.0f }, { 9.0f, 1.0f } };
    for (const auto& s : steps)
    {
        const auto p = repeatsPicture (freeDelay (s.span / 1.55f), width, height);
        ASSERT_GE (p.grid.size(), 2u) << s.span;
        EXPECT_NEAR (p.grid[1].x - p.grid[0].x, (width - 44.0f) * s.step / s.span, 1e-3f) << s.span;
        EXPECT_EQ (p.linesCaption, "LINES: TIME");
        EXPECT_TRUE (p.tempo.isEmpty());
    }

    // The host plays at 100 BPM: beat lines 0.6 s apart, every fourth one a bar line.
    auto d = freeDelay (1.0f, 0.5f);
    d.hostTempo = true;
    d.bpm = 100.0f;
    auto p = repeatsPicture (d, width, height);
    EXPECT_NEAR (p.grid[1].x - p.grid[0].x, (width - 44.0f) * 0.6f / p.span, 1e-3f);
    EXPECT_EQ (p.grid[0].thickness, 2.0f);
    EXPECT_EQ (p.grid[1].thickness, 1.0f);
    EXPECT_EQ (p.grid[4].thickness, 2.0f);
    EXPECT_EQ (p.tempo, "100 BPM");
    EXPECT_EQ (p.linesCaption, "LINES: THE BEATS");
    EXPECT_EQ (p.heading, "1.00 s");

    // 10 BPM draws as 20 (3 s beats) but says 10; 128.5 keeps its decimal.
    d.bpm = 10.0f;
    d.delaySeconds = 2.0f;
    p = repeatsPicture (d, width, height);
    EXPECT_NEAR (p.grid[1].x - p.grid[0].x, (width - 44.0f) * 3.0f / p.span, 1e-3f);
    EXPECT_EQ (p.tempo, "10 BPM");
    d.bpm = 128.5f;
    EXPECT_EQ (repeatsPicture (d, width, height).tempo, "128.5 BPM");

    // Synced without a host tempo: the note, then the time; the tempo says where it comes from.
    RepeatsDisplay synced;
    synced.noteName = "1/8";
    synced.delaySeconds = 0.25f;
    p = repeatsPicture (synced, width, height);
    EXPECT_EQ (p.heading, juce::String (juce::CharPointer_UTF8 ("1/8  \xc2\xb7  250 ms")));
    EXPECT_EQ (p.tempo, "120 BPM  (the host gives no tempo)");
}

TEST (RepeatsView, AViewTooShortForRowsStillHasItsTexts)
{
    const auto p = repeatsPicture (freeDelay (0.3f, 0.5f), width, 40.0f);
    EXPECT_EQ (p.plot.getHeight(), 0.0f);
    for (const auto& bar : p.bars)
        EXPECT_EQ (bar.area.getHeight(), 0.0f);
    EXPECT_EQ (p.heading, "300 ms");

    // And a view that draws it, in both themes, without failing.
    for (const bool dark : { false, true })
    {
        family::FamilyLookAndFeel look;
        look.setDark (dark);
        RepeatsView view;
        view.look = &look;
        view.display = freeDelay (0.3f, 0.5f);
        // Nothing held, then what each knob shows while it is held.
        std::vector<Overlay> highlights { Overlay::none };
        for (const auto& knob : editorTable::knobs)
            highlights.push_back (knob.overlay);
        for (const auto highlight : highlights)
            for (const bool frozen : { false, true })
            {
                view.display.highlight = highlight;
                view.display.frozen = frozen;
                view.display.guide = "FEEDBACK  50 %";
                for (const int h : { 40, 200 })
                {
                    view.setSize (600, h);
                    juce::Image image (juce::Image::ARGB, 600, h, true);
                    juce::Graphics g (image);
                    view.paintEntireComponent (g, false);
                }
            }
    }
}
