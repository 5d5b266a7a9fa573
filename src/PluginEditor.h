#pragma once

#include "family/audio/IoHost.h"
#include "family/ui/IoStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What the editor window shows between the meters until the echo has a face of its own: the
// framework's generic controls for every parameter, drawn in the family look and following the
// theme.
class GenericEchoContent : public juce::Component,
                           private juce::Timer
{
public:
    GenericEchoContent (juce::AudioProcessor& processor, family::IoHost& host);
    ~GenericEchoContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void applyTheme();

    // The family look with compact sliders (the generic rows are low), and the generic controls'
    // choice buttons drawn as chosen or not.
    struct Look : family::StripLook
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    };

    family::IoHost& host;
    Look look; // before the controls that draw with it
    juce::GenericAudioProcessorEditor controls;
};
