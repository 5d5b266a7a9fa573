#pragma once

#include "FixedTempoPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host
{
// Loads a VST3 bundle through the framework's VST3 hosting, the way a music program does.
// On failure returns null and leaves a one-line reason in `error`.
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

// The names in the plug-in's VST3 program list, read from its unit information (the framework's
// hosting shows a program list with a single program as no programs at all).
juce::StringArray programNames (juce::AudioPluginInstance& plugin);

// The VST3 parameter that a framework-built plug-in exposes for a parameter ID, or null.
// The framework numbers its parameters by a hash of their string IDs, except the one it hands
// to hosts as their bypass switch, which takes the VST3 bypass slot.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id,
                                              bool isHostBypass);
// The plug-in's own state, as the component's state inside the hosting's state document: set
// the way a host restores a project, and read the way it saves one.
void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin);

// The plug-in's state as a VST3 preset file, written and read by the VST3 SDK's own preset code
// (empty, or false, for a plug-in that is not a VST3).
juce::MemoryBlock presetFile (juce::AudioPluginInstance& plugin);
bool loadPresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file);
// A VST3 preset file of the plug-in holding `componentState` as its component's state (and an empty
// controller state), written by the VST3 SDK's own preset writer; empty for a plug-in that is not
// a VST3.
juce::MemoryBlock presetFileWith (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState);
} // namespace host
