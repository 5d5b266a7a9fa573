#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A family plug-in's saved state is its parameter tree, with a PARAM child ("id", "value") for
// each parameter, as XML text in the framework's binary envelope. What comes back from a host
// is checked and evened out here before the tree takes it.
namespace family
{
// The state document inside what a host hands back, as a tree: invalid unless the envelope holds
// plain, well-formed XML (isPlainXml) whose root has the type `type` (in any case). The text is
// checked before the framework's reader sees it: that reader trusts its input, and accepts
// repeated attributes, which its value tree then holds twice, saving a different one than it read.
juce::ValueTree readStateDocument (const void* data, int sizeInBytes, const juce::Identifier& type);

// Before a parameter tree takes a restored state: every "value" that it would read (that of each
// child whose "id" names one of the parameters) is written again in the kit's own words, as read
// by the kit's number reader. The tree then reads the same numbers, and never reads text from
// outside with the framework's reader, which can overflow on it. Text with a number at its start
// reads as that number ("6.5 dB" is 6.5). A value with none ("abc", "") or one that is not a
// number ("nan", which would make its parameter one) is as if the state had left it out: its
// child goes, and the parameter stays where it stands.
void rewriteParameterValues (juce::ValueTree& state, const juce::StringArray& parameterIds);

// The parameter tree would give a parameter that a restored state leaves out its default; an
// older or partial state should leave it where it stands instead. Adds a PARAM child with the
// current value for each of `parameterIds` that the state lacks, in their order.
void keepValuesMissingFrom (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& parameters,
                            const juce::StringArray& parameterIds);

// A state saved before a parameter existed leaves it out, and meant it as that parameter's
// `value` then (usually off): adds a PARAM child with that value when the state lacks one.
void addValueIfMissing (juce::ValueTree& restored, const juce::String& parameterId, float value);

// Before saving: the tree only rewrites values it saw change, and a restored document can hold a
// stale or duplicated "value" that the parameter read differently. Every child of `state` that
// names a parameter gets the value the parameter has now.
void writeCurrentValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);
} // namespace family

namespace family
{
// The parameters' values now as a document of their own, PARAM children in `parameterIds`' order:
// the sound, without anything else a project's state keeps.
juce::ValueTree currentValuesDocument (const juce::Identifier& type,
                                       const juce::AudioProcessorValueTreeState& parameters,
                                       const juce::StringArray& parameterIds);

// The number a document gives the parameter `id` (its PARAM child's "value", read as
// rewriteParameterValues reads it); `fallback` when it has none, or none that is a number.
float valueIn (const juce::ValueTree& document, const juce::String& id, float fallback);

// Sets each of `parameterIds` to its value in `document` (its default when the document has none,
// or none that is a number) the way a host would: a gesture each, so that the host hears of it.
void setValuesAsAHost (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& document,
                       const juce::StringArray& parameterIds);
} // namespace family
