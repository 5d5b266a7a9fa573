#pragma once

#include "family/audio/IoHost.h"
#include "family/audio/MeterTap.h"
#include "family/ui/Backdrop.h"
#include "family/ui/FamilyLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace family
{
// The vertical peak meter on each side of a family editor: one or two bars on a -60 ... 0 dB
// scale, a hold line, the loudest peak so far, a clip mark and the peak / true-peak word. About
// thirty times a second it takes what the audio thread left in its meter tap.
class LevelMeter : public juce::Component, public juce::SettableTooltipClient, public Backdrop, private juce::Timer
{
public:
    LevelMeter (IoHost& host, bool output, int top, int bottom);
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    void paintBackdrop (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Takes the tap and moves the display on by one refresh (the timer's work, without the
    // repaint). Whether anything the meter shows has changed.
    bool refresh();

    // Takes the host's theme: true when it changed, and the still layer is due again.
    bool followTheme();

    // Whether ZU_PICTURE was set when first asked: levels are drawn compressed for pictures and
    // the clip mark never lights.
    static bool pictureMode();

    // The loudest peak so far as the meter writes it: dB with one decimal, or "-inf".
    static juce::String numberText (float maximum);

    // What the last refresh changed, and its timer repaints: parts of the readings only.
    const juce::RectangleList<int>& changedArea() const noexcept { return changed; }

    // The bars' vertical position of a level.
    float levelY (float decibels) const noexcept;

    float getMaximum() const noexcept { return maximum; }
    float getLevel (int bar) const noexcept { return level[(size_t) bar]; }
    float getHold (int bar) const noexcept { return hold[(size_t) bar]; }
    int getChannels() const noexcept { return channels; }
    bool clipShown() const noexcept { return clipCountdown > 0; }

    static constexpr int width = 64;

private:
    void timerCallback() override;
    MeterTap& tap() noexcept;
    void resetReadings();
    void paintScale (juce::Graphics&, const FamilyPalette&, int x) const;
    void paintBar (juce::Graphics&, const FamilyPalette&, int bar) const;
    juce::Rectangle<float> trackArea (int bar) const;
    static constexpr float corner = 2.5f;
    static constexpr float holdFloor = -60.0f; // a hold line at or below it is not drawn

    // What the paint shows besides the still layer: the timer repaints only when it changes.
    struct Shown
    {
        std::array<float, 2> level, hold;
        float maximum;
        int channels;
        bool clip, truePeak;
    };
    Shown shown() const;
    juce::RectangleList<int> areaBetween (const Shown& before, const Shown& now) const;
    int column() const noexcept { return output ? 26 : 17; }

    IoHost& host;
    FamilyLookAndFeel look;
    const bool output;
    const int top, bottom;
    int channels = 2;
    int ticks = 0;
    float maximum = 0.0f;
    int clipCountdown = 0;
    std::array<float, 2> level { { -120.0f, -120.0f } };
    std::array<float, 2> hold { { -120.0f, -120.0f } };
    std::array<int, 2> holdAge { { 0, 0 } };
    Shown lastShown {};
    juce::RectangleList<int> changed;
    int quietTicks = 0; // refreshes in a row without audio or anything new to show
};
} // namespace family
