#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <optional>

// What text a person types for a parameter means, in the parameter's raw value, read by its type:
// the one reader for the knobs' boxes, hosts' generic editors and the renderer's settings. A
// number may carry the units its knob shows ("1.50 s", "350 ms", "1.2 kHz", "-3 dB", "40 %");
// "off" is the end of the range where the echo leaves that stage out; a choice is its name in
// any case ("1/8 dotted", "ping-pong") or its index; a switch is on or off, yes or no, true or
// false, or a number.
namespace params
{
// The value of text that is exactly one of those forms; nothing for any other text.
std::optional<double> readExactly (const Parameter& parameter, const juce::String& text);

// Any text, as hosts and boxes take it: the forms above, else the number it starts with in the
// unit it ends with (a switch: on for any number but zero). Text with no number reads as zero,
// and "nan" as not a number, which each caller turns into what it keeps.
double readTyped (const Parameter& parameter, const juce::String& text);
} // namespace params
