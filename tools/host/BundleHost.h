#pragma once

#include "FixedTempoPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host
{
// Loads a VST3 bundle through the framework's VST3 hosting, the way a music program does.
// On failure returns null and leaves a one-line reason in `error`.
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error);

// The names in the plug-in's VST3 program list, read from its unit information (the framework's
// hosting shows a program list with a single program as no programs at all).
juce::StringArray programNames (juce::AudioPluginInstance& plugin);

// The VST3 parameter that a framework-built plug-in exposes for a parameter ID, or null.
// The framework numbers its parameters by a hash of their string IDs, except the one it hands
// to hosts as their bypass switch, which takes the VST3 bypass slot.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id,
                                              bool isHostBypass);
} // namespace host
