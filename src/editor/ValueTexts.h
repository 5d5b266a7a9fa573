#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The texts the echo's controls show for their values: times in milliseconds up to a second and
// in seconds above, percentages, a signed tone, Hz and kHz for the filters, and "off" where the
// engine takes a filter out of the loop.
namespace valueText
{
juce::String delayTime (double milliseconds);
juce::String note (double choice);
juce::String percent (double percentage); // feedback and mix
juce::String tone (double percentage);
juce::String highPass (double hertz);
juce::String lowPass (double hertz);
juce::String duckOrMotion (double percentage); // "off" where the loop leaves it out

// The text of the echo parameter with this ID, or nothing for the other parameters.
std::function<juce::String (double)> forParameter (const juce::String& parameterId);

// A time in seconds for the repeats view's heading: whole milliseconds below a second.
juce::String msText (float seconds);
} // namespace valueText
