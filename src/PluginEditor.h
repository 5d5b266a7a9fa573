#pragma once

#include "PluginProcessor.h"
#include "RepeatsView.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/HelpControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// What the editor window shows between the meters until the echo has a face of its own: the
// repeats view, then one row per echo parameter of the parameter table (the strip below holds
// the gains and the bypass), each bound to its parameter, in the family look and following the
// theme. The view follows the sound and shows what the control being held does.
class GenericEchoContent : public juce::Component,
                           private juce::Timer
{
public:
    explicit GenericEchoContent (EchoAudioProcessor& processor);
    ~GenericEchoContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The control of a parameter's row, or null when the content shows no row for it.
    juce::Component* controlFor (const juce::String& parameterId) const;

    // The editor's timer work: theme, and the repeats view's values from the processor.
    void refresh();

    RepeatsView repeats;
    family::HoldTracker holdTracker;

private:
    void timerCallback() override;
    void applyTheme();
    void showHeldControl();

    struct Row
    {
        juce::String id;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    };

    EchoAudioProcessor& processor;
    FamilyLookAndFeel look; // before the controls that draw with it
    std::vector<Row> rows;
};
