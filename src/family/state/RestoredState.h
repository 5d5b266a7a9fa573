#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace family
{
// Before a parameter tree takes a restored state: every "value" that it would read (that of each
// child whose "id" names one of the parameters) is written again in the kit's own words, as read
// by the kit's number reader. The tree then reads the same numbers, and never reads text from
// outside with the framework's reader, which can overflow on it. A value that is not a number
// ("nan") would make its parameter one: its child goes, as if the state had left it out.
void rewriteParameterValues (juce::ValueTree& state, const juce::StringArray& parameterIds);
} // namespace family
