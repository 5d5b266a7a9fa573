#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace family
{
// A short row of labelled choices of which exactly one is selected. A segment is picked on
// release inside the control, so a press dragged out cancels.
class SegmentedSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SegmentedSwitch (juce::StringArray labels);
    ~SegmentedSwitch() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The user picked a segment: selects it and tells onPick.
    virtual void userPicked (int index);

    // The segment under an x of the component's own coordinates.
    int segmentAt (int x) const noexcept;

    std::function<void (int)> onPick;
    juce::StringArray labels;
    int selected = 0;
    int hovered = -1;
    bool separated = false; // separate outlined cells instead of chips in one track

private:
    int count() const noexcept { return labels.size(); }
    void paintJoined (juce::Graphics&, float width, float height);
    void paintSeparated (juce::Graphics&, float width, float height);
};

// A segmented switch bound to a choice parameter: a pick sets the parameter, and every change of
// the parameter (automation, undo, presets) moves the selection.
class SegmentedControl : public SegmentedSwitch
{
public:
    SegmentedControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      juce::StringArray labels);

    void userPicked (int index) override;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace family
