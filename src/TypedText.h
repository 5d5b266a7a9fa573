#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

// What text a person types for a parameter means, in the parameter's raw value: the one reader for
// the knobs' boxes and for hosts' generic editors. A number may carry the units the knobs show
// ("1.50 s", "350 ms", "1.2 kHz", "-3 dB", "40 %"); "off" is a loop filter out of the loop; a
// choice is its name in any case ("1/8 dotted", "ping-pong") or its index; a switch is on or off,
// yes or no, true or false, or a number (on for any but zero). Text with no number reads as zero,
// and "nan" as not a number, which each caller turns into what it keeps.
namespace params
{
double readTyped (const Parameter& parameter, const juce::String& text);
} // namespace params
