#pragma once

#include "PluginProcessor.h"
#include "editor/ControlTable.h"
#include "editor/RepeatsView.h"
#include "family/ui/Backdrop.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/HoldTracker.h"
#include "family/ui/SegmentedSwitch.h"
#include "family/ui/TapTimer.h"
#include "family/ui/ThemeHelpButtons.h"

#include <array>
#include <memory>

// The echo's own editor content, 1134 x 520: the picture of the sound and its repeats above, the
// echo's panel of six knob cells and the stereo switch below with, beside it, the panel of the four
// knobs that give the repeats their character (duck, motion, drive and diffusion) and the freeze
// button, the time-mode switch, the tap button and the theme and help buttons at the top. The family's scaling shell
// puts it between the meters and above the strip, keeps its still layer (background, panels, captions) and shows its
// pop-up help. It polls every 50 ms: the theme, which of the time and note knobs shows, and what the repeats view
// pictures, including the control being touched.
class EchoAudioProcessorEditor : public juce::Component, public family::Backdrop, private juce::Timer
{
public:
    static constexpr int designWidth = 1134, designHeight = 520;
    // The panel beside the echo's (four cells as wide as the echo's), and the gap between them.
    static constexpr int movementPanelWidth = 422, panelGap = 12;

    explicit EchoAudioProcessorEditor (EchoAudioProcessor& p);
    ~EchoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintBackdrop (juce::Graphics&) override;
    void resized() override;

    // Shows the knobs of the time mode (time or note) and captions their cells.
    void updateVisibility();

    // One tick of the timer's work.
    void refresh();

    // A tap on the tap button at `nowMs` (a steady clock's milliseconds): in Free mode, from the
    // second tap on, sets the time as one gesture a host records; in Synced mode nothing.
    void tap (double nowMs);

    EchoAudioProcessor& processor;
    family::FamilyLookAndFeel look; // outlives every child that draws with it
    // In the order of the control table's rows (editor/ControlTable.h).
    std::array<juce::Slider, editorTable::knobs.size()> knobs;
    family::SegmentedControl syncSwitch, stereoSwitch;
    juce::ToggleButton freezeButton;
    juce::TextButton tapButton;
    RepeatsView repeatsView;
    family::ThemeButton themeButton;
    family::HelpButton helpButton;

    // The knob of a parameter in the table.
    juce::Slider& knob (const char* id);

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::array<std::unique_ptr<Attachment>, editorTable::knobs.size()> attachments;
    juce::AudioProcessorValueTreeState::ButtonAttachment freezeAttachment;
    family::TapTimer tapTimer;

public:
    juce::Rectangle<int> repeatsArea, controlsArea, movementArea;
    std::array<juce::Rectangle<int>, editorTable::numCells> cells;
    juce::Rectangle<int> stereoRow, freezeRow;
    // Each cell's caption: the name of the knob it shows in the time mode the captions are for.
    std::array<juce::String, editorTable::numCells> captions;
    bool captionsSynced = false;
    family::HoldTracker holdTracker;
    int wholeRepaints = 0; // how often a tick has asked for the still layer again
    int viewRepaints = 0;  // how often a tick has repainted the repeats view (only when what it shows changed)

private:
    void timerCallback() override;
    void showTouchedControl (RepeatsDisplay&);
    void paintMakersMark (juce::Graphics&) const;
};
