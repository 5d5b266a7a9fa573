/*
 * Turns parameter values into display text. `of` picks a formatter by the parameter's type and,
 * for types that can switch a stage off, wraps it so that the off end reads "off". The other
 * lookups go through `of`, so a parameter reads the same by ID or by wrapper.
 */
#include "editor/ValueTexts.h"

#include "ParameterIds.h"
#include "echo/Notes.h"

namespace valueText
{
namespace
{
juce::String rounded (double v) { return juce::String (juce::roundToInt (v)); }

// A number's text, or "off" at the end of its range where the echo leaves its stage out.
std::function<juce::String (double)> orOff (params::Off off, juce::String (*text) (double))
{
    if (off.end == params::Off::End::none)
        return text;
    // Holds its own copy of `off`, so the function doesn't depend on the parameter it came from.
    return [off, text] (double v) { return off.at (v) ? juce::String ("off") : text (v); };
}
} // namespace

juce::String delayTime (double ms)
{
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 2) + " s";
    return juce::String (ms, ms < 100.0 ? 1 : 0) + " ms";
}

juce::String note (double choice)
{
    // Rounds, then clamps, so a choice outside the list gives the first or last note.
    const int k = juce::jlimit (0, echo::numNotes - 1, juce::roundToInt (choice));
    return echo::notes()[(size_t) k].name;
}

juce::String percent (double v) { return rounded (v) + " %"; }

juce::String tone (double v)
{
    // Values within half a percent of the middle read "0", without a sign: 0.4 gives "0", 0.6
    // gives "+1 %".
    if (v > 0.5)
        return "+" + rounded (v) + " %";
    if (v < -0.5)
        return rounded (v) + " %";
    return "0";
}

juce::String frequency (double hz)
{
    // 1500 gives "1.50 kHz", 12500 gives "12.5 kHz".
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";
    return rounded (hz) + " Hz";
}

std::function<juce::String (double)> of (const params::Parameter& p)
{
    using params::Type;
    switch (p.type)
    {
        case Type::time:
            return orOff (p.off, delayTime);
        case Type::note:
            return note;
        case Type::percent:
            // A range that starts below zero gets signed text.
            return orOff (p.off, p.start < 0.0f ? tone : percent);
        case Type::frequency:
            return orOff (p.off, frequency);
        case Type::gain:
        case Type::choice:
        case Type::onOff:
            break;
    }
    // An empty function: test it before calling.
    return {};
}

std::function<juce::String (double)> forParameter (const juce::String& id)
{
    const auto* p = params::find (id.toStdString());
    return p != nullptr ? of (*p) : std::function<juce::String (double)> {};
}

juce::String highPass (double hz) { return of (params::get (ids::highpass)) (hz); }
juce::String lowPass (double hz) { return of (params::get (ids::lowpass)) (hz); }
// Formats both knobs by the duck entry, so their types and off ends must agree.
juce::String duckOrMotion (double v) { return of (params::get (ids::duck)) (v); }

juce::String msText (float seconds)
{
    const float ms = seconds * 1000.0f;
    if (ms >= 1000.0f)
        return juce::String (ms / 1000.0f, 2) + " s";
    return juce::String (juce::roundToInt (ms)) + " ms";
}
} // namespace valueText
