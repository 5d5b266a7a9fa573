/*
 * Formats parameter values as short texts, with the unit and precision chosen by the size of the
 * value. forParameter picks one of these formatters by parameter ID, while msText stands apart and
 * takes seconds. None of them keeps state.
 */
#include "editor/ValueTexts.h"

#include "ParameterIds.h"
#include "echo/Notes.h"
#include "echo/Numbers.h"

namespace valueText
{
namespace
{
juce::String rounded (double v) { return juce::String (juce::roundToInt (v)); }
} // namespace

juce::String delayTime (double ms)
{
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 2) + " s";
    return juce::String (ms, ms < 100.0 ? 1 : 0) + " ms";
}

juce::String note (double choice)
{
    // The choice is rounded and then clamped to the table, so a value outside it shows the first
    // or last note.
    const int k = juce::jlimit (0, echo::numNotes - 1, juce::roundToInt (choice));
    return echo::notes()[(size_t) k].name;
}

juce::String percent (double v) { return rounded (v) + " %"; }

juce::String tone (double v)
{
    // Values within half a percent of zero read "0", so no signed zero appears; 12.3 gives "+12
    // %", and -12.3 brings its own minus sign.
    if (v > 0.5)
        return "+" + rounded (v) + " %";
    if (v < -0.5)
        return rounded (v) + " %";
    return "0";
}

juce::String highPass (double hz)
{
    if (hz <= echo::highPassInAboveHz)
        return "off";
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";
    return rounded (hz) + " Hz";
}

juce::String lowPass (double hz)
{
    if (hz >= echo::lowPassInBelowHz)
        return "off";
    // Below the "off" limit, 2500 Hz reads "2.50 kHz" and 12500 Hz reads "12.5 kHz".
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";
    return rounded (hz) + " Hz";
}

juce::String duckOrMotion (double v) { return juce::roundToInt (v) == 0 ? juce::String ("off") : percent (v); }

std::function<juce::String (double)> forParameter (const juce::String& id)
{
    if (id == ids::time)
        return delayTime;
    if (id == ids::note)
        return note;
    if (id == ids::feedback || id == ids::mix)
        return percent;
    if (id == ids::tone)
        return tone;
    if (id == ids::highpass)
        return highPass;
    if (id == ids::lowpass)
        return lowPass;
    if (id == ids::duck || id == ids::motion)
        return duckOrMotion;
    // An empty function, which the caller must test before calling.
    return {};
}

juce::String msText (float seconds)
{
    const float ms = seconds * 1000.0f;
    if (ms >= 1000.0f)
        return juce::String (ms / 1000.0f, 2) + " s";
    return juce::String (juce::roundToInt (ms)) + " ms";
}
} // namespace valueText
