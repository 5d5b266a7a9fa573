#include "TypedText.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/ValueTexts.h"
#include "family/ui/IoStrip.h"
#include "support/TestEnvironment.h"
#include "support/TypeCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace
{
// The text a parameter's control shows: the knob's own, else the host's text and the unit
// (the strip's gain boxes, the switches and the bypass show those).
juce::String shownText (EchoAudioProcessor& processor, const params::Parameter& row, double value)
{
    if (const auto text = valueText::of (row))
        return text (value);
    auto* parameter = processor.parameters.getParameter (row.id);
    const auto host = parameter->getText (parameter->convertTo0to1 ((float) value), 100);
    return std::string_view (row.unit).empty() ? host : host + " " + row.unit;
}

// The readers of one processor's parameters: the knobs' and gains' boxes, a host's generic
// editor, and the exact reader that zu-render's --set goes through.
class Readers
{
public:
    Readers() { testing_support::clearSettings(); }

    // The box a person types the parameter's value into, if it has one.
    juce::Slider* box (std::string_view id)
    {
        for (const auto& knob : editorTable::knobs)
            if (id == knob.id)
                return &editor->knob (knob.id);
        return id == ids::inGain ? &strip->inSlider : id == ids::outGain ? &strip->outSlider : nullptr;
    }

    // Reads the text through each reader; every one must give `expected`.
    void expectEachReads (const params::Parameter& row, const juce::String& text, double expected)
    {
        auto* parameter = processor.parameters.getParameter (row.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (text)), expected, 1e-3) << "host";
        const auto exact = params::readExactly (row, text);
        ASSERT_TRUE (exact.has_value()) << "exact";
        EXPECT_NEAR (*exact, expected, 1e-3) << "exact";
        if (auto* slider = box (row.id))
        {
            EXPECT_NEAR (slider->getValueFromText (text), expected, 1e-3) << "box";
        }
    }

    EchoAudioProcessor processor;
    std::unique_ptr<EchoAudioProcessorEditor> editor = std::make_unique<EchoAudioProcessorEditor> (processor);
    std::unique_ptr<family::IoStrip> strip = std::make_unique<family::IoStrip> (processor);
};
} // namespace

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

// Each type's texts at points of its ranges, as the controls show them, read back as one value
// through every reader; every type the table uses has its cases.
TEST (TypedText, EachTypesTextsReadBackAsOneValueEverywhere)
{
    Readers readers;
    for (const auto& [type, cases] : testing_support::typeCases)
        for (const auto& c : cases)
        {
            const auto& row = params::get (c.id);
            SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value) + " \"" + c.shown + "\"");
            EXPECT_EQ (row.type, type);
            EXPECT_EQ (shownText (readers.processor, row, c.value), c.shown);
            if (auto* slider = readers.box (c.id))
            {
                EXPECT_EQ (slider->getTextFromValue (c.value), c.shown);
            }
            readers.expectEachReads (row, c.shown, c.readBack);
        }
    for (const auto& row : params::table)
        EXPECT_TRUE (std::any_of (std::begin (testing_support::typeCases), std::end (testing_support::typeCases),
                                  [&] (const auto& t) { return t.type == row.type; }))
            << row.id << " is of a type with no cases";
}

// Along every parameter's travel, what its control shows reads back through every reader as one
// value, which shows the same text again.
TEST (TypedText, EveryParametersTextsAlongItsTravelReadBackEverywhere)
{
    Readers readers;
    for (const auto& row : params::table)
    {
        auto* parameter = readers.processor.parameters.getParameter (row.id);
        for (int step = 0; step <= 40; ++step)
        {
            const double value = parameter->convertFrom0to1 ((float) step / 40.0f);
            const auto shown = shownText (readers.processor, row, value);
            SCOPED_TRACE (juce::String (row.id) + " " + juce::String (value) + " \"" + shown + "\"");
            const double readBack = *params::readExactly (row, shown);
            readers.expectEachReads (row, shown, readBack);
            EXPECT_EQ (shownText (readers.processor, row, readBack), shown);
        }
    }
}
