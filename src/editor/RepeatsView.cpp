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
    const float wet = std::sin (d.mix * halfPi), dry = std::cos (d.mix * halfPi);
    const float fb = std::max (d.feedback, 0.0001f);

    int n = 1;
    while (n < repeatCap && wet * std::pow (fb, (float) n) > quietest)
        ++n;
    p.repeats = n;
    const float t = d.delaySeconds;
    p.span = ((float) n + 0.55f) * t;
    const float span = p.span;
    const auto xOf = [&] (float seconds) { return a.getX() + 30.0f + (a.getWidth() - 44.0f) * seconds / span; };

    if (d.synced || d.hostTempo)
    {
        const float beat = 60.0f / std::max (d.bpm, 20.0f);
        for (int k = 0; (float) k * beat <= span + 0.0001f && p.grid.size() < gridLineCap; ++k)
            p.grid.push_back ({ xOf ((float) k * beat), k % 4 == 0 ? 2.0f : 1.0f, k % 4 == 0 ? 1.0f : 0.7f });
    }
    else
    {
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
        const float top = a.getY() + (float) row * p.rowHeight + 6.0f;
        const float usable = std::max (p.rowHeight - 12.0f, 0.0f);
        const float h = heightFraction (level) * usable;
        return juce::Rectangle<float> { xOf (at) - 5.0f, top + usable - h, 10.0f, h };
    };
    // The ducker's full dip at this amount, as a gain.
    const float duckedGain = std::pow (10.0f, -echo::Ducker::fullDepthDb * juce::jlimit (0.0f, 1.0f, d.duck) / 20.0f);
    const auto addBar = [&] (int row, float at, float level, float alpha, bool sound)
    {
        p.bars.push_back ({ barArea (row, at, level), alpha, sound });
        if (! sound && d.highlight == Overlay::duck)
            p.duckedBars.push_back (barArea (row, at, level * duckedGain));
    };

    for (int row = 0; row < p.rows; ++row)
        if (! (row == 1 && d.stereoMode == StereoMode::cross))
            addBar (row, 0.0f, dry, (float) 0xd9 / 255.0f, true);

    for (int k = 0; k < n; ++k)
    {
        const float level = std::pow (fb, (float) k) * wet;
        const float alpha = d.highlight == Overlay::mix
            ? (d.mixPosition < 0.0f ? 0.2f : 0.2f + 0.8f * std::min (d.mixPosition, 1.0f))
            : juce::jlimit (0.35f, 1.0f, 0.25f + 1.3f * level);
        const float at = (float) (k + 1);
        switch (d.stereoMode)
        {
            case StereoMode::pingPong:
            case StereoMode::cross:
                addBar (k % 2, at * t, level, alpha, false);
                break;
            case StereoMode::wide:
                addBar (0, at * leftTime, level, alpha, false);
                addBar (1, at * t, level, alpha, false);
                break;
            case StereoMode::stereo:
                addBar (0, at * t, level, alpha, false);
                break;
        }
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
    p.linesCaption = d.synced || d.hostTempo ? "LINES: THE BEATS" : "LINES: TIME";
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
    for (const auto& bar : picture.bars)
    {
        const float alpha = ducking && ! bar.sound ? 0.22f : bar.alpha;
        g.setColour ((bar.sound ? palette.textDim : palette.accent).withAlpha (alpha));
        g.fillRoundedRectangle (bar.area, 4.0f);
    }

    if (display.highlight != Overlay::none)
        paintOverlay (g, picture, palette);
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
            g.setColour (line == 0 ? palette.accent : palette.accent.withAlpha (0.6f));
            g.strokePath (wander,
                          juce::PathStrokeType (line == 0 ? 2.5f : 2.0f, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
        }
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
            const float f = 20.0f * std::pow (1000.0f, (float) i / 80.0f);
            float db = 0.0f;
            if (highPart && highPassOn)
                db += -10.0f * std::log10 (1.0f + std::pow (display.highPassHz / f, 4.0f));
            if (lowPart && lowPassOn)
                db += -10.0f * std::log10 (1.0f + std::pow (f / display.lowPassHz, 4.0f));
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
        const juce::Rectangle<float> pill (w - textWidth - 20.0f, 32.5f, textWidth + 12.0f, 15.0f);
        g.setColour (palette.panel.withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle (pill, 7.5f);
        g.setColour (palette.accent);
        g.setFont (font);
        g.drawText (display.guide, pill, juce::Justification::centred, true);
    }

    g.setColour (palette.textDim);
    g.setFont (family::familyFont (10.5f, false).withExtraKerningFactor (0.1f));
    g.drawText ("THE SOUND, THEN ITS REPEATS", juce::Rectangle<float> (4.0f, h - 18.0f, 260.0f, 14.0f),
                juce::Justification::centredLeft, true);
    g.drawText (picture.linesCaption, juce::Rectangle<float> (w - 164.0f, h - 18.0f, 160.0f, 14.0f),
                juce::Justification::centredRight, true);
}
