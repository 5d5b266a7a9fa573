#pragma once

#include "family/audio/IoHost.h"
#include "family/audio/MeterTap.h"
#include "family/ui/FamilyLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace family
{
// The vertical peak meter on each side of a family editor: one or two bars on a -60 ... 0 dB
// scale, a hold line, the loudest peak so far, a clip mark and the peak / true-peak word. About
// thirty times a second it takes what the audio thread left in its meter tap.
class LevelMeter : public juce::Component,
                   public juce::SettableTooltipClient,
                   private juce::Timer
{
public:
    LevelMeter (IoHost& host, bool output, int top, int bottom);
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Takes the tap and moves the display on by one refresh (the timer's work, without the repaint).
    void refresh();

    // Whether ZU_PICTURE was set when first asked: levels are drawn compressed for pictures and
    // the clip mark never lights.
    static bool pictureMode();

    // The loudest peak so far as the meter writes it: dB with one decimal, or "-inf".
    static juce::String numberText (float maximum);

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
};
} // namespace family
