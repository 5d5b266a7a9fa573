/*
 * Draws a peak meter and keeps it cheap by repainting only what moved. Each timer tick calls
 * refresh(), which empties the tap, applies the fall and hold rules, and compares a snapshot of
 * the display with the previous one. The resulting rectangles go to repaint(), and paint() then
 * draws from the same member values. Parts that change only with theme, size or channel count live
 * in paintBackdrop(), so a change of theme or channels has to be announced with backdropChanged().
 */
#include "family/ui/LevelMeter.h"

#include "family/audio/IoStage.h"
#include "family/state/Settings.h"

#include <cmath>
#include <cstdlib>

namespace family
{
namespace
{
constexpr int refreshMs = 33;
// With no audio arriving and nothing moving on the display, the meter looks four times less often.
constexpr int idleRefreshMs = 4 * refreshMs;
// Ten refreshes of 33 ms, so about a third of a second of stillness comes before the slower rate.
constexpr int ticksBeforeIdle = 10;
// In dB per refresh: at 33 ms this is about 36 dB a second, so a bar drops from 0 to -60 in 50
// refreshes, roughly 1.7 seconds.
constexpr float fallPerRefresh = 1.2f;
// 60 refreshes of 33 ms are the two seconds, and the 90 below the three seconds, that the tooltip
// promises. Change the text along with them.
constexpr int holdRefreshes = 60;
constexpr float holdFallPerRefresh = 0.6f;
constexpr int clipRefreshes = 90;

const char* const outputTip = "Output level: the sound this plug-in sends out (after Out and Gain Match).";
const char* const inputTip = "Input level: the sound this plug-in hears (after the In slider).";
const char* const commonTip =
    " The bar is the peak level, the line the loudest peak of the last two seconds. The number is the loudest peak "
    "so far: click it to start again. The red mark above the bars lights for three seconds when a sample goes over "
    "0 dB or sits flat at full scale. The small word under the title says whether it shows the highest sample (peak) "
    "or the true peak (true pk) (what the sound reaches between the samples once it is played, as streaming "
    "services measure it): click it to change.";

// The soft knee of picture mode, which keeps a full-scale peak well below the top.
float compressedForPicture (float p)
{
    // The curve meets the straight part at -14 with the same slope, so no step shows, and it
    // approaches -4 without reaching it. A peak of 0 dB gives -14 + 10 * (1 - exp (-1.4)), about
    // -6.5.
    return p > -14.0f ? -14.0f + 10.0f * (1.0f - std::exp (-(p + 14.0f) / 10.0f)) : p;
}
} // namespace

LevelMeter::LevelMeter (IoHost& hostToUse, bool isOutput, int topRow, int bottomMargin)
    : host (hostToUse), output (isOutput), top (topRow), bottom (bottomMargin)
{
    look.setDark (false);
    look.setDark (host.ioDark());
    setTooltip (juce::String (output ? outputTip : inputTip) + commonTip);
    startTimer (refreshMs);
}

LevelMeter::~LevelMeter() = default;

bool LevelMeter::pictureMode()
{
    // The static is set on the first call, so changing the variable later in the same process has
    // no effect.
    static const bool on = std::getenv ("ZU_PICTURE") != nullptr;
    return on;
}

MeterTap& LevelMeter::tap() noexcept { return output ? host.ioStage().outputTap() : host.ioStage().inputTap(); }

float LevelMeter::levelY (float decibels) const noexcept
{
    // The 48 is the room above the bars for title, mode word, number and clip mark, and must match
    // trackArea(). The clamp puts everything at or below -60 dB on the bottom edge and everything
    // above 0 dB on the top one; -30 dB lands halfway.
    const float barBottom = (float) (getHeight() - bottom);
    const float barHeight = (float) (getHeight() - top - bottom - 48);
    return barBottom - juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f) * barHeight;
}

void LevelMeter::timerCallback()
{
    if (refresh())
        for (const auto& r : changed)
            repaint (r);

    // A host that stops processing, or an app with no audio device, leaves the meter nothing to
    // show: it then wakes the machine four times less often, and at full rate again as soon as
    // audio arrives.
    const int interval = quietTicks >= ticksBeforeIdle ? idleRefreshMs : refreshMs;
    // Restarts the timer only when the rate really differs, not on every tick.
    if (getTimerInterval() != interval)
        startTimer (interval);
}

LevelMeter::Shown LevelMeter::shown() const
{
    return { level, hold, maximum, channels, clipCountdown > 0, host.ioStage().truePeakMode() };
}

// Only what moved: the number, the mode word, the clip marks, and the rows between where a level
// or hold line was and where it is now. The rest of the window is left as it is.
juce::RectangleList<int> LevelMeter::areaBetween (const Shown& before, const Shown& now) const
{
    juce::RectangleList<int> area;
    // A different bar count alters the tracks too, so the whole component is due and finer
    // comparison is pointless.
    if (now.channels != before.channels)
    {
        area.add (getLocalBounds());
        return area;
    }
    const int a = column();
    if (now.truePeak != before.truePeak)
        area.add ({ a - 12, top + 14, 43, 12 });
    // The clip state counts here because paint() also colours the number with it.
    if (now.maximum != before.maximum || now.clip != before.clip)
        area.add ({ a - 4, top + 28, 27, 16 });
    // Covers the rows between two heights, widened by the corner radius plus one pixel because the
    // rounded ends change shape as well, then rounded outwards. From 100 to 110 gives rows 96 to
    // 114.
    const auto rows = [] (float from, float to, int x, int columns)
    {
        const float margin = corner + 1.0f;
        const int y0 = (int) std::floor (std::min (from, to) - margin);
        const int y1 = (int) std::ceil (std::max (from, to) + margin);
        return juce::Rectangle<int> (x, y0, columns, y1 - y0);
    };
    for (int bar = 0; bar < now.channels; ++bar)
    {
        const int x = a + 11 * bar;
        const auto b = (size_t) bar;
        if (now.clip != before.clip)
            area.add ({ x, top + 42, 8, 3 });
        // Compared as positions, not decibels: a level still falling from -60 towards -120 stays
        // on the bottom edge, so it counts as still and lets the meter go idle.
        if (levelY (now.level[b]) != levelY (before.level[b]))
            area.add (rows (levelY (before.level[b]), levelY (now.level[b]), x, 8));
        // Checking both states lets a line that has just sunk to the floor be erased from its old
        // place.
        const bool holdDrawn = now.hold[b] > holdFloor || before.hold[b] > holdFloor;
        if (holdDrawn && now.hold[b] != before.hold[b])
        {
            // The old and new lines are added separately, since nothing between them needs
            // painting. One pixel extra on each side matches the line drawn in paintBar().
            area.add (rows (levelY (before.hold[b]), levelY (before.hold[b]), x - 1, 10));
            area.add (rows (levelY (now.hold[b]), levelY (now.hold[b]), x - 1, 10));
        }
    }
    return area;
}

bool LevelMeter::followTheme()
{
    if (look.dark == host.ioDark())
        return false;
    look.setDark (host.ioDark());
    return true;
}

bool LevelMeter::refresh()
{
    if (followTheme())
        backdropChanged (*this);

    auto& stage = host.ioStage();
    // The mode is taken from the preference again on every twentieth refresh, about every 0.7
    // seconds at full rate.
    if (++ticks % 20 == 0)
        stage.setTruePeakMode (truePeakPreferred());

    auto& t = tap();
    const int tapChannels = t.channels.load() >= 2 ? 2 : 1;
    if (tapChannels != channels)
    {
        channels = tapChannels;
        backdropChanged (*this); // the tracks are part of the still layer
    }
    // Each exchange reads a value and clears it in one step, so a peak the audio thread leaves is
    // taken once and the next interval starts from nothing.
    const int samples = t.samples.exchange (0);
    const bool audioArrived = samples > 0;
    const bool clipped = t.clip.exchange (false);
    std::array<float, 2> peaks {};
    for (size_t i = 0; i < 2; ++i)
        peaks[i] = t.peak[i].exchange (0.0f);

    // A new clip restarts the full count, even while the mark is already lit.
    if (clipped && ! pictureMode())
        clipCountdown = clipRefreshes;
    else if (clipCountdown > 0)
        --clipCountdown;

    for (size_t i = 0; i < 2; ++i)
    {
        // The lower limit keeps log10 away from zero and equals -120 dB, the same value used when
        // no audio came.
        float p = samples > 0 ? 20.0f * std::log10 (std::max (peaks[i], 1.0e-6f)) : -120.0f;
        if (pictureMode())
            p = compressedForPicture (p);
        // Rises at once but falls by at most 1.2 dB: from -6 dB, silence gives -7.2, then -8.4.
        level[i] = std::max (level[i] - fallPerRefresh, p);
        // Equality counts, so a steady tone keeps renewing its hold line instead of letting it
        // age.
        if (p >= hold[i])
        {
            hold[i] = p;
            holdAge[i] = 0;
        }
        else if (holdAge[i]++ >= holdRefreshes)
        {
            // Reached after 60 refreshes without a new peak. The line then sinks at half the bar's
            // speed and stops at the current peak.
            hold[i] = std::max (hold[i] - holdFallPerRefresh, p);
        }
        // Turns the compressed level back into a gain, so the number in picture mode agrees with
        // the bars.
        const float m = pictureMode() ? std::pow (10.0f, p / 20.0f) : peaks[i];
        maximum = std::max (maximum, m);
    }

    const auto now = shown();
    // The comparison must come before lastShown is overwritten, or nothing would ever seem to have
    // moved.
    changed = areaBetween (lastShown, now);
    lastShown = now;
    quietTicks = audioArrived || ! changed.isEmpty() ? 0 : quietTicks + 1;
    return ! changed.isEmpty();
}

// The background, the title, the scale and the bars' tracks.
void LevelMeter::paintBackdrop (juce::Graphics& g)
{
    const auto& p = look.palette;
    const int a = column();
    fillFamilyBackground (g, *this, p.backgroundTop, p.backgroundBottom);
    g.setColour (p.textDim);
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.14f));
    g.drawText (output ? "OUT" : "IN", a - 2, top, 23, 14, juce::Justification::centred, false);
    paintScale (g, p, a);
    g.setColour (p.track);
    for (int bar = 0; bar < channels; ++bar)
        g.fillRoundedRectangle (trackArea (bar), corner);
}

void LevelMeter::paint (juce::Graphics& g)
{
    // When no still layer is kept for this component, the background has to be drawn here first.
    if (! backdropIsKept (*this))
        paintBackdrop (g);

    const auto& p = look.palette;
    const int a = column();
    const bool truePeak = host.ioStage().truePeakMode();
    g.setColour (truePeak ? p.accent : p.textDim);
    g.setFont (familyFont (9.5f, false).withExtraKerningFactor (0.08f));
    // This rectangle and the number's below are repeated in areaBetween(). If one grows here
    // alone, its outer part is not repainted on a change.
    g.drawText (truePeak ? "true pk" : "peak", a - 12, top + 14, 43, 12, juce::Justification::centred, false);

    g.setColour (clipCountdown > 0 ? p.alert : p.text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (familyFont (11.5f, true));
    g.drawText (numberText (maximum), a - 4, top + 28, 27, 16, juce::Justification::centred, false);

    for (int i = 0; i < channels; ++i)
        paintBar (g, p, i);
}

juce::Rectangle<float> LevelMeter::trackArea (int bar) const
{
    const float barTop = (float) (top + 48);
    return { (float) (column() + 11 * bar), barTop, 8.0f, (float) (getHeight() - bottom) - barTop };
}

void LevelMeter::paintBar (juce::Graphics& g, const FamilyPalette& p, int bar) const
{
    const auto track = trackArea (bar);
    const float x = track.getX();

    // The level fills the track's own shape from the bottom up: rounded at the bottom, and at the
    // top too once it reaches the track's upper corners.
    const float levelTop = levelY (level[(size_t) bar]);
    // Less than half a pixel of level draws nothing, so a silent bar shows only its track.
    if (track.getBottom() - levelTop >= 0.5f)
    {
        const bool full = levelTop < track.getY() + corner;
        juce::Path filled;
        filled.addRoundedRectangle (x, levelTop, track.getWidth(), track.getBottom() - levelTop, corner, corner, full,
                                    full, true, true);
        g.setColour (p.accent);
        g.fillPath (filled);
    }
    if (hold[(size_t) bar] > holdFloor)
    {
        g.setColour (p.text.withAlpha ((juce::uint8) 0xe6));
        g.fillRect (x - 1.0f, levelY (hold[(size_t) bar]) - 1.0f, 10.0f, 2.0f);
    }
    // Six pixels above the track is top + 42, the place areaBetween() marks when the clip state
    // changes.
    g.setColour (clipCountdown > 0 ? p.alert : p.textDim.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (x, track.getY() - 6.0f, 8.0f, 3.0f, 1.5f);
}

juce::String LevelMeter::numberText (float loudest)
{
    // The input is a gain, not decibels: 1.0 gives "0.0" and 0.5 gives "-6.0". At 0.00001 (-100
    // dB) and below it reads "-inf".
    return loudest > 0.00001f ? juce::String (20.0f * std::log10 (loudest), 1) : juce::String ("-inf");
}

void LevelMeter::paintScale (juce::Graphics& g, const FamilyPalette& p, int a) const
{
    g.setFont (familyFont (9.5f, false));
    for (const int mark : { 0, -6, -12, -24, -36, -48, -60 })
    {
        const float y = levelY ((float) mark);
        g.setColour (p.textDim.withAlpha ((juce::uint8) 0x59));
        // The scale stands left of the bars for output and right of them for input, where a + 19
        // is the right edge of the second bar.
        if (output)
            g.drawHorizontalLine ((int) y, (float) (a - 4), (float) a);
        else
            g.drawHorizontalLine ((int) y, (float) (a + 19), (float) (a + 22));
        g.setColour (p.textDim);
        const auto box = juce::Rectangle<float> (output ? 0.0f : 45.0f, y - 6.0f, 19.0f, 12.0f);
        g.drawText (juce::String (mark), box,
                    output ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
    }
}

void LevelMeter::resetReadings()
{
    maximum = 0.0f;
    clipCountdown = 0;
    // Below holdFloor, so the lines vanish until a refresh brings a peak of at least -70. The bars
    // themselves are left to fall normally.
    hold = { { -70.0f, -70.0f } };
    repaint();
}

void LevelMeter::mouseDown (const juce::MouseEvent& e)
{
    const int y = e.y;
    // Only the height of the click matters: this band is the mode word, the next one the number.
    if (y >= top + 13 && y < top + 27)
    {
        auto& stage = host.ioStage();
        const bool now = ! stage.truePeakMode();
        stage.setTruePeakMode (now);
        writeSetting (meterSettingsOptions(), "truePeak", now);
        // Peaks gathered under one way of measuring would not compare with the other, so the
        // readings start afresh.
        resetReadings();
    }
    else if (y >= top + 27 && y < top + 46)
    {
        resetReadings();
    }
}
} // namespace family
