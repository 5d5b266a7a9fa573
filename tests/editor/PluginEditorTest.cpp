#include "Parameters.h"
#include "editor/PluginEditor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace
{
class Editor : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }

    EchoAudioProcessor processor;
    std::unique_ptr<EchoAudioProcessorEditor> editor = std::make_unique<EchoAudioProcessorEditor> (processor);
};
} // namespace

TEST_F (Editor, LaysOutItsTableAtDesignSize)
{
    auto& e = *editor;
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 700, 520));
    const struct
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { e.themeButton, { 648, 20, 28, 28 } },    { e.helpButton, { 614, 20, 28, 28 } },
        { e.syncSwitch, { 220, 20, 140, 28 } },    { e.repeatsView, { 46, 72, 608, 224 } },
        { e.timeSlider, { 46, 346, 81, 92 } },     { e.noteSlider, { 46, 346, 81, 92 } },
        { e.feedbackSlider, { 151, 346, 81, 92 } }, { e.toneSlider, { 256, 346, 81, 92 } },
        { e.highPassSlider, { 361, 346, 81, 92 } }, { e.lowPassSlider, { 466, 346, 81, 92 } },
        { e.mixSlider, { 571, 346, 81, 92 } },     { e.stereoSwitch, { 142, 442, 500, 32 } },
    };
    for (const auto& item : layout)
        EXPECT_EQ (item.component.getBounds(), item.bounds) << item.component.getName();
    EXPECT_EQ (e.repeatsArea, juce::Rectangle<int> (24, 58, 652, 252));
    EXPECT_EQ (e.controlsArea, juce::Rectangle<int> (34, 314, 632, 172));
    EXPECT_EQ (e.cells[5], juce::Rectangle<int> (559, 314, 105, 172));
    EXPECT_EQ (e.stereoRow, juce::Rectangle<int> (58, 442, 584, 32));
    EXPECT_TRUE (e.stereoSwitch.separated);
    EXPECT_FALSE (e.syncSwitch.separated);
}

TEST_F (Editor, TimeModeSwapsTheKnobsAndTheCaptionWithinATick)
{
    auto& e = *editor;
    EXPECT_TRUE (e.noteSlider.isVisible()); // synced by default
    EXPECT_FALSE (e.timeSlider.isVisible());
    EXPECT_EQ (e.timeCaption, "Note");

    e.refresh();
    const int before = e.wholeRepaints;
    e.refresh();
    EXPECT_EQ (e.wholeRepaints, before) << "a quiet tick repaints only the view";

    setParameter (processor, ids::sync, 0.0f); // automation
    EXPECT_EQ (e.timeCaption, "Note") << "nothing moves before the tick";
    e.refresh();
    EXPECT_TRUE (e.timeSlider.isVisible());
    EXPECT_FALSE (e.noteSlider.isVisible());
    EXPECT_EQ (e.timeCaption, "Time");
    EXPECT_FALSE (e.repeatsView.display.synced);
    EXPECT_EQ (e.wholeRepaints, before + 1) << "one whole repaint for the swap";
    e.refresh();
    EXPECT_EQ (e.wholeRepaints, before + 1);
}

TEST_F (Editor, KnobsResetToTheTableAndShowTheirOwnTexts)
{
    auto& e = *editor;
    const std::pair<juce::Slider*, const char*> knobs[] = {
        { &e.timeSlider, ids::time },         { &e.noteSlider, ids::note },         { &e.feedbackSlider, ids::feedback },
        { &e.toneSlider, ids::tone },         { &e.highPassSlider, ids::highpass }, { &e.lowPassSlider, ids::lowpass },
        { &e.mixSlider, ids::mix },
    };
    for (const auto& [slider, id] : knobs)
    {
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled()) << id;
        EXPECT_EQ (slider->getDoubleClickReturnValue(), (double) params::defaultOf (id)) << id;
        EXPECT_FALSE (slider->getTooltip().isEmpty()) << id;
    }
    EXPECT_EQ (e.lowPassSlider.getTextFromValue (e.lowPassSlider.getValue()), "off");
    EXPECT_EQ (e.noteSlider.getTextFromValue (e.noteSlider.getValue()), "1/8");

    // A value typed into the box is read in its unit and shown in the knob's format.
    e.timeSlider.setValue (e.timeSlider.getValueFromText ("500"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, ids::time), 500.0f);
    EXPECT_EQ (e.timeSlider.getTextFromValue (e.timeSlider.getValue()), "500 ms");
    e.highPassSlider.setValue (e.highPassSlider.getValueFromText ("1.2 kHz"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, ids::highpass), 1200.0f);
    EXPECT_EQ (e.highPassSlider.getTextFromValue (e.highPassSlider.getValue()), "1.20 kHz");

    // Exponents far past any int read as infinities or zero and end at the knob's limits.
    const struct
    {
        juce::Slider* slider;
        const char* id;
        const char* typed;
        float value;
    } extremes[] = { { &e.timeSlider, ids::time, "1e9999999999", 2000.0f },
                     { &e.timeSlider, ids::time, "-38.2999e9923706055 s", 1.0f },
                     { &e.feedbackSlider, ids::feedback, "1e-9999999999", 0.0f },
                     { &e.lowPassSlider, ids::lowpass, "9e99999999999 kHz", 20000.0f } };
    for (const auto& c : extremes)
    {
        c.slider->setValue (c.slider->getValueFromText (c.typed), juce::sendNotificationSync);
        EXPECT_EQ (rawValue (processor, c.id), c.value) << c.typed;
    }

    // "nan" is no value at all: the knob stays where it was.
    const float mix = rawValue (processor, ids::mix);
    e.mixSlider.setValue (e.mixSlider.getValueFromText ("nan"), juce::sendNotificationSync);
    EXPECT_EQ (rawValue (processor, ids::mix), mix);
}

TEST_F (Editor, TheHeldControlLeadsTheRepeatsView)
{
    auto& e = *editor;
    setParameter (processor, ids::feedback, 60.0f);
    e.holdTracker.held = &e.feedbackSlider; // pressed on the feedback knob, then dragged over the tone knob
    e.refresh();
    EXPECT_EQ (e.repeatsView.display.highlight, 2);
    EXPECT_EQ (e.repeatsView.display.guide, "FEEDBACK  60 %");
    EXPECT_FLOAT_EQ (e.repeatsView.display.feedback, 0.6f * 0.95f);

    const struct
    {
        juce::Component& held;
        int highlight;
        const char* guide;
    } cases[] = { { e.stereoSwitch, 0, "STEREO  Stereo" }, { e.syncSwitch, 1, "SYNC  Synced" }, { e.toneSlider, 4, "TONE  0" } };
    for (const auto& c : cases)
    {
        e.holdTracker.held = &c.held;
        e.refresh();
        EXPECT_EQ (e.repeatsView.display.highlight, c.highlight) << c.guide;
        EXPECT_EQ (e.repeatsView.display.guide, c.guide);
    }

    setParameter (processor, ids::mix, 50.0f);
    e.holdTracker.held = &e.mixSlider;
    e.refresh();
    EXPECT_EQ (e.repeatsView.display.highlight, 3);
    EXPECT_FLOAT_EQ (e.repeatsView.display.mixPosition, 0.5f);

    // A press on the background: nothing is touched, and the mix position is back at 1.
    e.holdTracker.held = &e;
    e.refresh();
    EXPECT_EQ (e.repeatsView.display.highlight, 0);
    EXPECT_TRUE (e.repeatsView.display.guide.isEmpty());
    EXPECT_FLOAT_EQ (e.repeatsView.display.mixPosition, 1.0f);
}

TEST_F (Editor, ThemeButtonShowsAtTheNextTickAndNoButtonTakesTheKeyboard)
{
    auto& e = *editor;
    ASSERT_FALSE (e.look.dark);
    e.themeButton.onClick(); // what a click on it does
    EXPECT_TRUE (processor.ioDark());
    EXPECT_FALSE (e.look.dark) << "nothing changes on screen before the tick";
    e.refresh();
    EXPECT_TRUE (e.look.dark);
    EXPECT_EQ (familyPalette (e.feedbackSlider).backgroundTop, e.look.palette.backgroundTop);

    for (auto* child : e.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_FALSE (button->getWantsKeyboardFocus());
            EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
        }
}

TEST_F (Editor, EveryControlHasItsHelpText)
{
    testing::internal::CaptureStdout();
    family::auditTooltips (*editor, 0);
    std::fflush (stdout);
    const juce::String audit (testing::internal::GetCapturedStdout());
    EXPECT_FALSE (audit.contains ("NO HELP TEXT")) << audit;
    for (const char* expected : { "How much of each repeat", "Free: set the time", "How the repeats use the two sides",
                                  "What the delay is doing", "Switch light / dark", "Pop-up help: on or off" })
        EXPECT_TRUE (audit.contains (expected)) << expected;
}
