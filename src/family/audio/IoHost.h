#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace family
{
class IoStage;
class PresetBank;

// How the family's editor furniture (meters, I/O strip, scaling shell) reaches a processor.
// A processor that wants it derives from this as well as from juce::AudioProcessor.
class IoHost
{
public:
    virtual ~IoHost();

    virtual juce::AudioProcessorValueTreeState& ioState() = 0;
    virtual IoStage& ioStage() = 0;
    virtual const char* ioOutputId() const = 0; // ID of the output-gain parameter
    virtual bool ioHasMatch() const = 0;        // whether the plug-in offers gain match
    virtual bool ioDark() const = 0;            // whether the dark theme is on
    virtual PresetBank* ioPresets();            // the presets for the strip's bar; none: no bar
};
} // namespace family
