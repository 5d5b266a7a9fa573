#include "TypedText.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "editor/ValueTexts.h"

#include <gtest/gtest.h>

// A value typed in a knob's box and the same text typed in a host's generic editor mean the same:
// the knobs' units, "off" for a loop filter, a choice by its name in any case.
TEST (TypedText, KnobsAndHostsReadTheKnobsUnits)
{
    EchoAudioProcessor processor;
    const struct
    {
        const char* id;
        const char* typed;
        double value;
    } cases[] = {
        { ids::time, "1.50 s", 1500.0 },     { ids::time, "250", 250.0 },       { ids::time, "99.9 ms", 99.9 },
        { ids::lowpass, "1.2 kHz", 1200.0 }, { ids::lowpass, "off", 20000.0 },  { ids::highpass, "OFF", 20.0 },
        { ids::highpass, "120 Hz", 120.0 },  { ids::highpass, "1.5k", 1500.0 }, { ids::tone, "+40 %", 40.0 },
        { ids::tone, "-12", -12.0 },         { ids::note, "1/4 dotted", 9.0 },  { ids::note, "1 Bar", 13.0 },
        { ids::note, "1/8", 5.0 },           { ids::note, "3", 3.0 },           { ids::mix, " 55 % ", 55.0 },
        { ids::stereo, "ping-pong", 1.0 },   { ids::sync, "Free", 0.0 },        { ids::inGain, "-3 dB", -3.0 },
        { ids::bypass, "on", 1.0 }
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (params::readTyped (params::get (c.id), c.typed), c.value, 1e-9)
            << "knob: " << c.id << " " << c.typed;
        auto* parameter = processor.parameters.getParameter (c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.typed)), c.value,
                     1e-4 * std::abs (c.value) + 1e-4)
            << "host: " << c.id << " " << c.typed;
    }
}

// Every value text a knob shows reads back as the value it shows, through a host as through the box.
TEST (TypedText, EveryShownTextReadsBack)
{
    EchoAudioProcessor processor;
    for (const auto& p : params::table)
    {
        const auto text = valueText::forParameter (p.id);
        if (! text)
            continue;
        auto* parameter = processor.parameters.getParameter (p.id);
        for (int step = 0; step <= 20; ++step)
        {
            const double value = parameter->convertFrom0to1 ((float) step / 20.0f);
            const auto shown = text (value);
            const double readBack = parameter->convertFrom0to1 (parameter->getValueForText (shown));
            EXPECT_EQ (text (readBack), shown) << p.id << " " << value;
        }
    }
}
