/*
 * Turns typed text into a parameter's raw value: readTyped trims and lowercases it once, then one
 * reader per kind matches words first and falls back to the family's number readers.
 */
#include "TypedText.h"

#include "family/state/NumberText.h"

#include <string_view>

namespace params
{
namespace
{
double readChoice (const Parameter& p, const juce::String& typed)
{
    // Names are tried before numbers, so "1/8" finds its choice instead of being read as a number.
    for (int k = 0; k < p.numChoices; ++k)
        if (typed == juce::String (p.choices[k]).trim().toLowerCase())
            return k;
    return family::numberOrZero (typed);
}

double readSwitch (const juce::String& typed)
{
    if (typed == "on" || typed == "yes" || typed == "true")
        return 1.0;
    if (typed == "off" || typed == "no" || typed == "false")
        return 0.0;
    return family::leadingFlag (family::viewOf (typed), false) ? 1.0 : 0.0;
}

double readNumber (const Parameter& p, const juce::String& typed)
{
    const std::string_view id = p.id, unit = p.unit;
    // Each loop filter is out of the loop at its own end of the range.
    if (typed == "off" && (id == ids::highpass || id == ids::lowpass))
        return id == ids::lowpass ? p.end : p.start;
    const double number = family::numberOrZero (typed);
    // "1.5 s" gives 1500. "350 ms" also ends in "s", so it is ruled out and stays 350.
    if (unit == "ms" && typed.endsWith ("s") && ! typed.endsWith ("ms"))
        return number * 1000.0;
    // "1.2 kHz" and "1.2k" both give 1200.
    if (unit == "Hz" && (typed.endsWith ("khz") || typed.endsWith ("k")))
        return number * 1000.0;
    return number;
}
} // namespace

double readTyped (const Parameter& parameter, const juce::String& text)
{
    const auto typed = text.trim().toLowerCase();
    switch (parameter.kind)
    {
        case Kind::choice:
            return readChoice (parameter, typed);
        case Kind::toggle:
            return readSwitch (typed);
        case Kind::number:
            return readNumber (parameter, typed);
    }
    return 0.0;
}
} // namespace params
