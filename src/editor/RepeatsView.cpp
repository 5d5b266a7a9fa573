/*
 * Draws the echo as bars on a time axis. repeatsPicture() does the arithmetic without drawing:
 * from a RepeatsDisplay and a size it works out bars, grid lines, the shapes of some overlays and
 * the texts. paint() calls it afresh on each repaint and lays the result down from back to front,
 * so the order of its steps decides what covers what. The picture's smears and ducked bars match
 * its repeat bars by index, because one helper adds them together; the painting code counts on
 * that.
 */
#include "editor/RepeatsView.h"

#include "echo/Ducker.h"
#include "echo/Motion.h"
#include "editor/ValueTexts.h"

#include <cmath>

namespace
{
constexpr float halfPi = 1.5707964f;
constexpr int repeatCap = 12;
constexpr float quietest = 0.004f;   // about -48 dB, the bottom of the bar scale
constexpr size_t gridLineCap = 1000; // however long the span, a bounded amount of work per paint

float heightFraction (float level)
{
    // The floor of 0.0001 keeps log10 away from zero. A level of 1 gives full height, 0.5 is about
    // -6 dB and gives 0.875, 0.1 is -20 dB and gives 0.58; levels near or below the bottom of the
    // scale keep a stub of 0.04, so the bar can still be seen.
    const float decibels = std::max (20.0f * std::log10 (std::max (level, 0.0001f)), -100.0f);
    return juce::jlimit (0.04f, 1.0f, (decibels + 48.0f) / 48.0f);
}

juce::String tempoText (const RepeatsDisplay& d)
{
    const bool whole = d.bpm == std::floor (d.bpm);
    return (whole ? juce::String ((int) d.bpm) : juce::String (d.bpm, 1)) + " BPM"
        + (d.hostTempo ? "" : "  (the host gives no tempo)");
}
} // namespace

std::vector<juce::Rectangle<float>> RepeatsPicture::soundBars() const
{
    std::vector<juce::Rectangle<float>> found;
    for (const auto& bar : bars)
        if (bar.sound)
            found.push_back (bar.area);
    return found;
}

std::vector<juce::Rectangle<float>> RepeatsPicture::repeatBars() const
{
    // Keeps the order in which the bars were added, so entry i belongs to entry i of smears or
    // duckedBars when those are filled. In Wide mode the left and right lines take turns in it.
    std::vector<juce::Rectangle<float>> found;
    for (const auto& bar : bars)
        if (! bar.sound)
            found.push_back (bar.area);
    return found;
}

RepeatsPicture repeatsPicture (const RepeatsDisplay& d, float width, float height)
{
    RepeatsPicture p;
    const auto& a = p.plot = { 0.0f, 30.0f, width, std::max (height - 54.0f, 0.0f) };
    // An equal-power mix, where the squares of the two add up to 1: at 0.5 both are 0.707, at 0
    // the repeats are silent and the sound is full.
    const float wet = std::sin (d.mix * halfPi), dry = std::cos (d.mix * halfPi);
    const float fb = std::max (d.feedback, 0.0001f);

    // Frozen, the loop neither fades nor grows: each pass is the first again, as long as one looks.
    const auto levelOf = [&] (int k) { return d.frozen ? wet : std::pow (fb, (float) k) * wet; };
    // There is at least one repeat, even when it is silent. With a mix of 0.5 and a loop gain of
    // 0.475 the levels are 0.707 times 0.475 to the power k: k = 6 gives 0.0081 and k = 7 gives
    // 0.0039, below the cut-off, so seven bars are drawn, k = 0 to 6.
    int n = 1;
    while (n < repeatCap && (d.frozen || wet * std::pow (fb, (float) n) > quietest))
        ++n;
    p.repeats = n;
    const float t = d.delaySeconds;
    // The extra 0.55 of a delay leaves space after the last bar: seven repeats of 0.5 s span 3.775
    // s. xOf divides by the span, so the delay has to be above zero.
    p.span = ((float) n + 0.55f) * t;
    const float span = p.span;
    // Time 0 sits 30 in from the left and the end of the span 14 short of the right; together they
    // make the 44.
    const auto xOf = [&] (float seconds) { return a.getX() + 30.0f + (a.getWidth() - 44.0f) * seconds / span; };

    if (d.synced || d.hostTempo)
    {
        // 120 BPM gives a beat of 0.5 s. The lower limit keeps a tempo of zero from dividing by
        // zero.
        const float beat = 60.0f / std::max (d.bpm, 20.0f);
        for (int k = 0; (float) k * beat <= span + 0.0001f && p.grid.size() < gridLineCap; ++k)
            p.grid.push_back ({ xOf ((float) k * beat), k % 4 == 0 ? 2.0f : 1.0f, k % 4 == 0 ? 1.0f : 0.7f });
    }
    else
    {
        // Takes the finest step that cuts the span into nine parts or fewer: 3.775 s gives 37.75
        // parts at 0.1, 15.1 at 0.25 and 7.55 at 0.5, so 0.5 is used. Spans over 9 s keep the 2 s
        // step.
        float step = 2.0f;
        for (const float candidate : { 0.05f, 0.1f, 0.25f, 0.5f, 1.0f })
            if (span / candidate <= 9.0f)
            {
                step = candidate;
                break;
            }
        for (int k = 0; (float) k * step <= span + 0.0001f && p.grid.size() < gridLineCap; ++k)
            p.grid.push_back ({ xOf ((float) k * step), 1.0f, (float) 0xcc / 255.0f });
    }

    using echo::StereoMode;
    p.rows = d.stereoMode == StereoMode::stereo ? 1 : 2;
    p.rowHeight = a.getHeight() / (float) p.rows;
    const float leftTime = echo::leftRatioOf (d.stereoMode) * t;
    const auto barArea = [&] (int row, float at, float level)
    {
        // The margin of 6 at the top and bottom of a row has to match the baseline paint() draws,
        // as the bars stand on it; a change of level moves only the top edge.
        const float top = a.getY() + (float) row * p.rowHeight + 6.0f;
        const float usable = std::max (p.rowHeight - 12.0f, 0.0f);
        const float h = heightFraction (level) * usable;
        return juce::Rectangle<float> { xOf (at) - 5.0f, top + usable - h, 10.0f, h };
    };
    // The ducker's full dip at this amount, as a gain.
    const float duckedGain = std::pow (10.0f, -echo::Ducker::fullDepthDb * juce::jlimit (0.0f, 1.0f, d.duck) / 20.0f);
    // How far a pass through the loop has taken a repeat (the first has been through once), 0 ... 1.
    const auto passShare = [] (float perPass, int k) { return 1.0f - std::pow (perPass, (float) (k + 1)); };
    const float driven = juce::jlimit (0.0f, 1.0f, d.drive), diffused = juce::jlimit (0.0f, 1.0f, d.diffusion);
    // Adds one bar and, for a repeat, the shape the held knob needs, in the same call: that keeps
    // smears and duckedBars in step with repeatBars(). k counts the repeats from 0 and has no
    // effect on the sound's own bars.
    const auto addBar = [&] (int row, float at, float level, float alpha, bool sound, int k = 0)
    {
        RepeatsPicture::Bar bar { barArea (row, at, level), alpha, sound };
        if (! sound && d.highlight == Overlay::drive)
        {
            // Each pass through the drive thickens and darkens the repeat again, and fills it out:
            // a driven trail stays dense rather than fading to a wisp.
            const float share = driven * passShare (0.7f, k);
            // At full drive the first three shares are 0.3, 0.51 and 0.657, which gives widths of
            // 14.2, 17.1 and 19.2. The centre stays put, since it marks the time.
            bar.area = bar.area.withSizeKeepingCentre (10.0f + 14.0f * share, bar.area.getHeight());
            bar.darken = 0.8f * share;
            bar.alpha = std::max (bar.alpha, 0.5f + 0.5f * share);
        }
        if (! sound && d.highlight == Overlay::diffusion)
        {
            // Each pass smears the repeat further along the time axis; never as far as the next
            // repeat on its row, so the smears stay apart enough to count.
            const float spacing = xOf (row == 0 ? leftTime : t) - xOf (0.0f);
            const float share = diffused * passShare (0.6f, k);
            // Spacing is taken per row because Wide mode sets the left repeats closer together.
            // With bars 132 apart and full diffusion the first two shares are 0.4 and 0.64, so the
            // smears are about 47.5 and 76 wide.
            const float smearWidth = std::max (10.0f, 0.9f * spacing * share);
            p.smears.push_back (bar.area.withSizeKeepingCentre (smearWidth, bar.area.getHeight()));
            bar.alpha *= 1.0f - 0.6f * share;
        }
        p.bars.push_back (bar);
        if (! sound && d.highlight == Overlay::duck)
            p.duckedBars.push_back (barArea (row, at, level * duckedGain));
    };

    // The sound's bars go in before the repeats, one a row, except that in Cross mode only the
    // upper row gets one.
    for (int row = 0; row < p.rows; ++row)
        if (! (row == 1 && d.stereoMode == StereoMode::cross))
            addBar (row, 0.0f, dry, (float) 0xd9 / 255.0f, true);

    for (int k = 0; k < n; ++k)
    {
        const float level = levelOf (k);
        // While the mix knob is held, its position sets one opacity for all repeats: halfway gives
        // 0.6. Otherwise louder repeats are more solid: a level of 0.1 gives 0.38, and 0.35 is the
        // faintest.
        const float alpha = d.highlight == Overlay::mix
            ? (d.mixPosition < 0.0f ? 0.2f : 0.2f + 0.8f * std::min (d.mixPosition, 1.0f))
            : juce::jlimit (0.35f, 1.0f, 0.25f + 1.3f * level);
        const float at = (float) (k + 1);
        switch (d.stereoMode)
        {
            case StereoMode::pingPong:
            case StereoMode::cross:
                addBar (k % 2, at * t, level, alpha, false, k);
                break;
            case StereoMode::wide:
                // With t = 0.5 the left bars fall at 0.375, 0.75 and 1.125 s, the right ones at
                // 0.5, 1 and 1.5 s. The left one is added first, which sets the order in
                // repeatBars().
                addBar (0, at * leftTime, level, alpha, false, k);
                addBar (1, at * t, level, alpha, false, k);
                break;
            case StereoMode::stereo:
                addBar (0, at * t, level, alpha, false, k);
                break;
        }
    }

    // A bar does not store its row, so the row is found again from its vertical centre. The first
    // match is the row's earliest repeat, as bars are added in time order, and since frozen levels
    // are equal, one line at its top fits the whole row.
    if (d.frozen)
        for (int row = 0; row < p.rows; ++row)
            for (const auto& bar : p.bars)
                if (! bar.sound && bar.area.getCentreY() >= a.getY() + (float) row * p.rowHeight
                    && bar.area.getCentreY() < a.getY() + (float) (row + 1) * p.rowHeight)
                {
                    p.holds.push_back (
                        { bar.area.getX() - 4.0f, bar.area.getY(), a.getRight() - 6.0f, bar.area.getY() });
                    break;
                }

    if (d.highlight == Overlay::motion)
    {
        // Each line's wander along the time axis, drawn across the middle of its row, clear of the
        // guide (both in one row in Stereo mode), as deep as the knob is turned.
        const float depth = 14.0f * juce::jlimit (0.0f, 1.0f, d.motion);
        for (int line = 0; line < 2; ++line)
        {
            const int row = std::min (line, p.rows - 1);
            const float middle = a.getY() + (float) row * p.rowHeight + 0.45f * p.rowHeight;
            std::vector<juce::Point<float>> points;
            constexpr int steps = 160;
            for (int i = 0; i <= steps; ++i)
            {
                const float at = span * (float) i / (float) steps;
                points.push_back ({ xOf (at), middle - depth * (float) echo::Motion::wanderShare (line, at) });
            }
            p.wanders.push_back (std::move (points));
        }
    }

    const auto time = valueText::msText (t);
    p.heading = d.synced ? d.noteName + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + time : time;
    if (d.synced || d.hostTempo)
        p.tempo = tempoText (d);
    // The condition has to stay the same as the one that chose the grid, or the caption would name
    // the wrong lines.
    p.linesCaption = d.synced || d.hostTempo ? "LINES: THE BEATS" : "LINES: TIME";
    p.caption = d.frozen ? "FROZEN: THE REPEATS HOLD" : "THE SOUND, THEN ITS REPEATS";
    return p;
}

//==============================================================================
RepeatsView::RepeatsView()
{
    setTooltip ("What the delay is doing. The tall bar at the left is the sound; the bars after it are its repeats, "
                "where they fall in time and how loud each is. When synced, the thin lines are the beats of the song.");
}

void RepeatsView::paint (juce::Graphics& g)
{
    const auto& palette = look != nullptr ? look->palette : family::familyPalette (*this);
    const auto picture = repeatsPicture (display, (float) getWidth(), (float) getHeight());
    const auto& a = picture.plot;

    for (const auto& line : picture.grid)
    {
        g.setColour (palette.track.withAlpha (line.alpha));
        g.drawLine (line.x, a.getY(), line.x, a.getBottom(), line.thickness);
    }

    for (int row = 0; row < picture.rows; ++row)
    {
        const float y = a.getY() + (float) (row + 1) * picture.rowHeight - 6.0f;
        g.setColour (palette.track);
        g.drawLine (a.getX() + 6.0f, y, a.getRight() - 6.0f, y, 1.0f);
        if (picture.rows == 2)
        {
            g.setColour (palette.textDim);
            g.setFont (family::familyFont (10.5f, false).withExtraKerningFactor (0.1f));
            g.drawText (row == 0 ? "L" : "R",
                        juce::Rectangle<float> ((float) (int) a.getX() + 2.0f,
                                                (float) (int) (a.getY() + (float) row * picture.rowHeight + 6.0f),
                                                14.0f, 12.0f),
                        juce::Justification::centredLeft, true);
        }
    }

    // While the duck knob is held, the repeats show faintly at the level they bloom back to, and
    // solid as low as they sit while the sound plays.
    const bool ducking = display.highlight == Overlay::duck;
    if (display.highlight == Overlay::diffusion)
        paintSmears (g, picture, palette);
    for (const auto& bar : picture.bars)
    {
        // The solid bars at the ducked level follow in paintOverlay(), on top of these faint ones.
        const float alpha = ducking && ! bar.sound ? 0.22f : bar.alpha;
        const auto colour = bar.sound ? palette.textDim : palette.accent.darker (bar.darken);
        g.setColour (colour.withAlpha (alpha));
        g.fillRoundedRectangle (bar.area, 4.0f);
    }
    if (display.frozen)
        paintHolds (g, picture, palette);

    if (display.highlight != Overlay::none)
        paintOverlay (g, picture, palette);
    // Last, because the guide's pill lies inside the plot and has to stay readable over bars and
    // grid.
    paintTexts (g, picture, palette);
}

void RepeatsView::paintOverlay (juce::Graphics& g, const RepeatsPicture& picture,
                                const family::FamilyPalette& palette) const
{
    const auto sounds = picture.soundBars();
    const auto repeats = picture.repeatBars();
    if (repeats.empty())
        return;
    g.setColour (palette.accent);
    if (display.highlight == Overlay::delayTime && ! sounds.empty())
    {
        const float xs = sounds.front().getCentreX(), xr = repeats.front().getCentreX(), y = picture.plot.getY() + 8.0f;
        g.drawLine (xs, y, xr, y, 3.0f);
        g.drawLine (xs, y - 6.0f, xs, y + 6.0f, 3.0f);
        g.drawLine (xr, y - 6.0f, xr, y + 6.0f, 3.0f);
    }
    else if (display.highlight == Overlay::feedback)
    {
        // Heights are in decibels, so in a single row an even decay falls by equal steps: a loop
        // gain of 0.475 loses about 6.5 dB a pass, some 13 % of the usable height, until the bars
        // reach their stub.
        juce::Path curve;
        curve.startNewSubPath (repeats.front().getCentreX(), repeats.front().getY());
        for (size_t i = 1; i < repeats.size(); ++i)
            curve.lineTo (repeats[i].getCentreX(), repeats[i].getY());
        g.strokePath (curve, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (display.highlight == Overlay::tone || display.highlight == Overlay::highPass
             || display.highlight == Overlay::lowPass)
    {
        paintFilterInset (g, picture, palette);
    }
    else if (display.highlight == Overlay::duck)
    {
        for (size_t i = 0; i < picture.duckedBars.size() && i < repeats.size(); ++i)
        {
            g.setColour (palette.accent);
            g.fillRoundedRectangle (picture.duckedBars[i], 4.0f);
            // The level the repeat comes back to in the gaps.
            g.drawLine (repeats[i].getX() - 3.0f, repeats[i].getY(), repeats[i].getRight() + 3.0f, repeats[i].getY(),
                        2.0f);
        }
    }
    else if (display.highlight == Overlay::motion)
    {
        for (size_t line = 0; line < picture.wanders.size(); ++line)
        {
            const auto& points = picture.wanders[line];
            juce::Path wander;
            wander.startNewSubPath (points.front());
            for (size_t i = 1; i < points.size(); ++i)
                wander.lineTo (points[i]);
            // A rim in the panel's colour keeps the curve clear where it crosses a bar.
            g.setColour (palette.panel.withAlpha ((juce::uint8) 0xcc));
            g.strokePath (wander,
                          juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            // Both curves share a row in Stereo mode, so the second is fainter and thinner to tell
            // them apart.
            g.setColour (line == 0 ? palette.accent : palette.accent.withAlpha (0.6f));
            g.strokePath (wander,
                          juce::PathStrokeType (line == 0 ? 2.5f : 2.0f, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
        }
    }
}

void RepeatsView::paintSmears (juce::Graphics& g, const RepeatsPicture& picture,
                               const family::FamilyPalette& palette) const
{
    const auto repeats = picture.repeatBars();
    for (size_t i = 0; i < picture.smears.size() && i < repeats.size(); ++i)
    {
        // A soft hill as wide as the smear and as tall as the repeat, its peak on the bar.
        const auto& area = picture.smears[i];
        juce::Path hill;
        // Each half leaves the baseline flat and reaches the peak flat, since each control point
        // lies level with the end it belongs to; the two halves therefore meet in a smooth top.
        hill.startNewSubPath (area.getX(), area.getBottom());
        hill.cubicTo (area.getX() + 0.35f * area.getWidth(), area.getBottom(),
                      area.getCentreX() - 0.2f * area.getWidth(), area.getY(), area.getCentreX(), area.getY());
        hill.cubicTo (area.getCentreX() + 0.2f * area.getWidth(), area.getY(),
                      area.getRight() - 0.35f * area.getWidth(), area.getBottom(), area.getRight(), area.getBottom());
        hill.closeSubPath();
        g.setColour (palette.accent.withAlpha (0.3f));
        g.fillPath (hill);
        g.setColour (palette.accent.withAlpha (0.8f));
        g.strokePath (hill, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void RepeatsView::paintHolds (juce::Graphics& g, const RepeatsPicture& picture,
                              const family::FamilyPalette& palette) const
{
    // The held level runs on past the last bar: the loop keeps sounding.
    const float dashes[] = { 6.0f, 4.0f };
    for (const auto& hold : picture.holds)
    {
        g.setColour (palette.accent);
        g.drawDashedLine (hold, dashes, 2, 2.0f);
        const auto end = hold.getEnd();
        juce::Path arrow;
        arrow.addTriangle (end.x, end.y, end.x - 7.0f, end.y - 4.5f, end.x - 7.0f, end.y + 4.5f);
        g.fillPath (arrow);
    }
}

void RepeatsView::paintFilterInset (juce::Graphics& g, const RepeatsPicture& picture,
                                    const family::FamilyPalette& palette) const
{
    const auto& a = picture.plot;
    const juce::Rectangle<float> panel (a.getX() + a.getWidth() - 230.0f, a.getY() + 30.0f, 220.0f, 84.0f);
    g.setColour (palette.panel.withAlpha ((juce::uint8) 0xeb));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (palette.track);
    g.drawRoundedRectangle (panel, 8.0f, 1.2f);

    const juce::Rectangle<float> box (panel.getX() + 10.0f, panel.getY() + 12.0f, 200.0f, 60.0f);
    // The scale runs from -30 dB at the bottom to +6 dB at the top, and values beyond stay on the
    // edge: 0 dB lies at 30/36 of 60, or 50 above the bottom.
    const auto yOf = [&] (float db)
    { return box.getBottom() - box.getHeight() * juce::jlimit (0.0f, 1.0f, (db + 30.0f) / 36.0f); };
    g.setColour (palette.track);
    g.drawLine (box.getX(), yOf (0.0f), box.getRight(), yOf (0.0f), 1.0f);

    const bool highPassOn = display.highPassHz > echo::highPassInAboveHz,
               lowPassOn = display.lowPassHz < echo::lowPassInBelowHz;
    const auto response = [&] (bool tonePart, bool highPart, bool lowPart)
    {
        juce::Path path;
        for (int i = 0; i <= 80; ++i)
        {
            // Steps evenly in octaves from 20 Hz to 20 kHz, a factor of 1000: the middle point, i
            // = 40, is about 632 Hz.
            const float f = 20.0f * std::pow (1000.0f, (float) i / 80.0f);
            float db = 0.0f;
            // The magnitude of a second-order Butterworth filter: about -3 dB at the corner and
            // -12.3 dB an octave below it. The low-pass mirrors it above its own corner.
            if (highPart && highPassOn)
                db += -10.0f * std::log10 (1.0f + std::pow (display.highPassHz / f, 4.0f));
            if (lowPart && lowPassOn)
                db += -10.0f * std::log10 (1.0f + std::pow (f / display.lowPassHz, 4.0f));
            // A tilt about 1 kHz that levels out at 6 dB either way. With tone at 1, 4 kHz gets 6
            // * tanh (1.2), about +5 dB, and 250 Hz about -5 dB; a negative tone swaps them.
            if (tonePart)
                db += 6.0f * display.tone * std::tanh (0.6f * std::log2 (f / 1000.0f));
            const juce::Point<float> point (box.getX() + (float) i * box.getWidth() / 80.0f, yOf (db));
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        return path;
    };

    g.setColour (palette.textDim.withAlpha ((juce::uint8) 0xb2));
    g.strokePath (response (true, true, true),
                  juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    const auto part = display.highlight;
    g.setColour (palette.accent);
    g.strokePath (response (part == Overlay::tone, part == Overlay::highPass, part == Overlay::lowPass),
                  juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    if (part == Overlay::highPass || part == Overlay::lowPass)
    {
        const float f = part == Overlay::highPass ? display.highPassHz : display.lowPassHz;
        // The inverse of the sweep above: 200 Hz gives log (10) / log (1000), a third of the
        // width. Corners outside 20 Hz to 20 kHz stay on the box's edges.
        const float x = f < 20.0f
            ? box.getX()
            : box.getX() + box.getWidth() * std::log (std::min (f, 20000.0f) / 20.0f) / std::log (1000.0f);
        g.drawLine (x, box.getY() - 4.0f, x, box.getBottom() + 4.0f, 2.0f);
    }
}

void RepeatsView::paintTexts (juce::Graphics& g, const RepeatsPicture& picture,
                              const family::FamilyPalette& palette) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (palette.text);
    g.setFont (family::familyFont (15.0f, true));
    g.drawText (picture.heading, juce::Rectangle<float> (4.0f, 0.0f, 300.0f, 22.0f), juce::Justification::centredLeft,
                true);

    if (picture.tempo.isNotEmpty())
    {
        g.setColour (palette.textDim);
        g.setFont (family::familyFont (11.5f, true));
        g.drawText (picture.tempo, juce::Rectangle<float> (w - 300.0f, 0.0f, 296.0f, 22.0f),
                    juce::Justification::centredRight, true);
    }

    if (display.guide.isNotEmpty())
    {
        const auto font = family::familyFont (10.5f, false).withExtraKerningFactor (0.05f);
        const float textWidth = font.getStringWidthFloat (display.guide);
        // The width is measured with the font the text is drawn in, extra kerning included; the
        // pill adds 6 on each side and ends 8 short of the view's edge.
        const juce::Rectangle<float> pill (w - textWidth - 20.0f, 32.5f, textWidth + 12.0f, 15.0f);
        g.setColour (palette.panel.withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle (pill, 7.5f);
        g.setColour (palette.accent);
        g.setFont (font);
        g.drawText (display.guide, pill, juce::Justification::centred, true);
    }

    g.setColour (palette.textDim);
    g.setFont (family::familyFont (10.5f, false).withExtraKerningFactor (0.1f));
    // This line and the next lie in the 24 kept free under the plot and end 4 above the view's
    // bottom.
    g.drawText (picture.caption, juce::Rectangle<float> (4.0f, h - 18.0f, 260.0f, 14.0f),
                juce::Justification::centredLeft, true);
    g.drawText (picture.linesCaption, juce::Rectangle<float> (w - 164.0f, h - 18.0f, 160.0f, 14.0f),
                juce::Justification::centredRight, true);
}
