#pragma once

#include "family/audio/IoHost.h"
#include "family/ui/Backdrop.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/PresetBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace family
{
// The bypass switch: a pill that turns red while the plug-in is bypassed.
class BypassToggle : public juce::ToggleButton
{
public:
    BypassToggle();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The bar along the bottom of every family editor: input gain at the left, output gain at the
// right, and in the middle the preset bar (when the plug-in offers presets), the gain-match switch
// with its read-out (when it offers gain match) and the bypass switch. It learns everything
// through the plug-in's IoHost.
class IoStrip : public juce::Component, public Backdrop, private juce::Timer
{
public:
    explicit IoStrip (IoHost& host);
    ~IoStrip() override;

    void paint (juce::Graphics&) override;
    void paintBackdrop (juce::Graphics&) override;
    void resized() override;

    // Takes the host's theme: true when it changed, and the still layer is due again.
    bool followTheme();

    // The gain-match read-out: the sign (a typographic minus below zero), one decimal, " dB".
    static juce::String matchText (float decibels);

    class MatchButton : public juce::ToggleButton
    {
    public:
        MatchButton() : juce::ToggleButton ("Match") {}
    };

    static constexpr int height = 78;

    IoHost& host;
    FamilyLookAndFeel look;
    juce::Slider inSlider, outSlider;
    MatchButton matchButton;
    BypassToggle bypassToggle;
    std::unique_ptr<PresetBar> presetBar;
    juce::Rectangle<int> matchLabelArea;

private:
    void timerCallback() override;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    SliderAttachment inAttachment, outAttachment;
    std::unique_ptr<ButtonAttachment> matchAttachment, bypassAttachment;
};
} // namespace family
