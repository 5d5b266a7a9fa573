#pragma once

#include "PluginProcessor.h"
#include "editor/RepeatsView.h"
#include "family/ui/Backdrop.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/HoldTracker.h"
#include "family/ui/SegmentedSwitch.h"
#include "family/ui/ThemeHelpButtons.h"

#include <array>

// The echo's own editor content, 700 x 520: the picture of the sound and its repeats above, the
// six knob cells and the stereo switch below, the time-mode switch and the theme and help buttons
// at the top. The family's scaling shell puts it between the meters and above the strip, keeps
// its still layer (background, panels, captions) and shows its pop-up help. It polls every 50 ms:
// the theme, which of the time and note knobs shows, and what the repeats view pictures,
// including the control being touched.
class EchoAudioProcessorEditor : public juce::Component,
                                 public family::Backdrop,
                                 private juce::Timer
{
public:
    using RepeatsView = ::RepeatsView;

    explicit EchoAudioProcessorEditor (EchoAudioProcessor& p);
    ~EchoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintBackdrop (juce::Graphics&) override;
    void resized() override;

    // Shows the time or the note knob, as the time mode says, and captions the first cell.
    void updateVisibility();

    // One tick of the timer's work.
    void refresh();

    EchoAudioProcessor& processor;
    family::FamilyLookAndFeel look; // outlives every child that draws with it
    juce::Slider timeSlider, noteSlider, feedbackSlider, toneSlider, highPassSlider, lowPassSlider, mixSlider;
    family::SegmentedControl syncSwitch, stereoSwitch;
    RepeatsView repeatsView;
    family::ThemeButton themeButton;
    family::HelpButton helpButton;

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    Attachment timeAttachment, noteAttachment, feedbackAttachment, toneAttachment, highPassAttachment,
        lowPassAttachment, mixAttachment;

public:
    juce::Rectangle<int> repeatsArea, controlsArea;
    std::array<juce::Rectangle<int>, 6> cells;
    juce::Rectangle<int> stereoRow;
    juce::String timeCaption { "Note" };
    family::HoldTracker holdTracker;
    int wholeRepaints = 0; // how often a tick has asked for the still layer again
    int viewRepaints = 0;  // how often a tick has repainted the repeats view (only when what it shows changed)

private:
    void timerCallback() override;
    void showTouchedControl (RepeatsDisplay&);
    void paintMakersMark (juce::Graphics&) const;
};
