#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The VST3 preset file (".vstpreset"): a header with the plug-in's class ID, the component's state
// and the controller's state as chunks, and a list of the chunks at the end. Written here the way
// the VST3 SDK's own preset writer writes it for a plug-in built with the framework, byte for byte,
// so that a preset saved in the window is the file a host would have saved.
namespace family
{
// The component state the framework's VST3 wrapper hands a host for a plug-in's own state: the
// state, then the wrapper's private trailer (empty for a plug-in with a bypass parameter).
juce::MemoryBlock wrapperComponentState (const juce::MemoryBlock& pluginState);

// The whole file for the plug-in state `pluginState` of the plug-in whose class ID is `classId`
// (32 hex digits).
juce::MemoryBlock writeVst3Preset (const juce::String& classId, const juce::MemoryBlock& pluginState);

// The plug-in state inside a preset file, without the wrapper's trailer; nothing, and a one-line
// reason in `error`, when the bytes are not a whole preset file of the plug-in `classId`.
std::optional<juce::MemoryBlock> readVst3Preset (const juce::MemoryBlock& file, const juce::String& classId,
                                                 juce::String& error);
} // namespace family
