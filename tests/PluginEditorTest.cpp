#include "Parameters.h"
#include "PluginEditor.h"
#include "family/ui/SegmentedSwitch.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace testing_support;

// One bound row per echo parameter of the table; the gains and the bypass live in the strip.
TEST (EditorContent, ShowsEveryEchoParameterBoundToItAndLeavesTheStripsToTheStrip)
{
    EchoAudioProcessor p;
    GenericEchoContent content (p);
    EXPECT_EQ (content.getWidth(), 700);
    EXPECT_EQ (content.getHeight(), 520);
    for (const auto& parameter : params::table)
    {
        const juce::String id (parameter.id);
        const bool inStrip = id == ids::inGain || id == ids::outGain || id == ids::bypass;
        EXPECT_EQ (content.controlFor (id) == nullptr, inStrip) << parameter.id;
    }

    // Automation moves the controls at once (this is the message thread).
    setParameter (p, ids::feedback, 80.0f);
    setParameter (p, ids::stereo, 3.0f);
    setParameter (p, ids::note, 13.0f);
    EXPECT_EQ (dynamic_cast<juce::Slider&> (*content.controlFor (ids::feedback)).getValue(), 80.0);
    EXPECT_EQ (dynamic_cast<SegmentedSwitch&> (*content.controlFor (ids::stereo)).selected, 3);
    EXPECT_EQ (dynamic_cast<juce::ComboBox&> (*content.controlFor (ids::note)).getText(), "1 bar");

    // Each knob shows its value in its own format, and a typed value reads back in its unit.
    auto& lowPass = dynamic_cast<juce::Slider&> (*content.controlFor (ids::lowpass));
    EXPECT_EQ (lowPass.getTextFromValue (lowPass.getValue()), "off");
    lowPass.setValue (lowPass.getValueFromText ("4.5 kHz"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (p, ids::lowpass), 4500.0f);
    EXPECT_EQ (lowPass.getTextFromValue (lowPass.getValue()), "4.50 kHz");

    // The repeats view follows the processor, and shows what a held control does.
    setParameter (p, ids::mix, 50.0f);
    content.refresh();
    EXPECT_FLOAT_EQ (content.repeats.display.feedback, 0.8f * 0.95f);
    EXPECT_FLOAT_EQ (content.repeats.display.mix, 0.5f);
    EXPECT_EQ (content.repeats.display.stereoMode, 3);
    EXPECT_EQ (content.repeats.display.noteName, "1 bar");
    EXPECT_EQ (content.repeats.display.highlight, 0);
    content.holdTracker.held = content.controlFor (ids::feedback);
    content.refresh();
    EXPECT_EQ (content.repeats.display.highlight, 2);
    EXPECT_EQ (content.repeats.display.guide, "FEEDBACK  80 %");

    // And the controls move the parameters.
    dynamic_cast<juce::Slider&> (*content.controlFor (ids::time)).setValue (123.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (p, ids::time), 123.4f);
}
