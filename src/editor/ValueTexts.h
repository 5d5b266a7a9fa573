#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <functional>

// The texts the echo's knobs show for their values, by the parameter's type: times in
// milliseconds below a second and in seconds from there, note values by name, percentages (signed
// where the range runs both ways), Hz and kHz, and "off" at the end of a range where the echo
// leaves that stage out of the loop.
namespace valueText
{
juce::String delayTime (double milliseconds);
juce::String note (double choice);
juce::String percent (double percentage); // feedback and mix
juce::String tone (double percentage);    // a percentage either way of the middle
juce::String frequency (double hertz);

// The knob's text of a parameter of the table, by its type; nothing for the types no echo knob
// has (the switches show their choices' names, the strip shows its gains).
std::function<juce::String (double)> of (const params::Parameter& parameter);

// The same, found by the parameter's ID; nothing for an ID the table does not hold.
std::function<juce::String (double)> forParameter (const juce::String& parameterId);

// The texts of the knobs whose stage the echo can leave out, as `of` gives them.
juce::String highPass (double hertz);
juce::String lowPass (double hertz);
juce::String duckOrMotion (double percentage);

// A time in seconds for the repeats view's heading: whole milliseconds below a second.
juce::String msText (float seconds);
} // namespace valueText
