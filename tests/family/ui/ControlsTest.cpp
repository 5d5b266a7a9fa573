/*
 * Drives the segmented switch, the pop-up help and the hold tracker without a window on screen.
 * Mouse events are built by `mouseAt` and handed straight to the handlers, and results are read
 * back from public members such as `selected` and `held`. The audit tests capture standard output
 * and compare the printed lines. The help switch and the environment variable outlive a single
 * object, so the tests that use them first bring them to a known state.
 */
#include "family/state/Settings.h"
#include "family/ui/HelpTextAudit.h"
#include "family/ui/HelpTooltipWindow.h"
#include "family/ui/HoldTracker.h"
#include "family/ui/KeyboardFocus.h"
#include "family/ui/KitFixtures.h"
#include "family/ui/SegmentedSwitch.h"
#include "family/ui/ThemeHelpButtons.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

// Four segments share 200 pixels, so each is 50 wide: a release at x 120 falls in segment 2, and
// one at x 199 in segment 3.
TEST (SegmentedSwitch, PicksOnReleaseInsideAndNeverOutside)
{
    family::SegmentedSwitch s ({ "Stereo", "Ping-pong", "Wide", "Cross" });
    s.setSize (200, 30);
    std::vector<int> picks;
    s.onPick = [&] (int i) { picks.push_back (i); };

    // The rows run in order on one switch, so each starts from the selection the row before it
    // left. The two releases outside expect 3 because the second row picked 3.
    const struct
    {
        float x, y;
        int selected; // after the release
    } releases[] = {
        { 120.0f, 10.0f, 2 }, // pressed anywhere, released on the third segment: that one
        { 199.0f, 29.0f, 3 }, // the last pixel
        { 210.0f, 10.0f, 3 }, // released outside: nothing
        { 10.0f, -1.0f, 3 },  { 0.0f, 0.0f, 0 },
    };
    for (const auto& r : releases)
    {
        // No press is sent first: the point of release alone decides the pick.
        s.mouseUp (mouseAt (s, { r.x, r.y }));
        EXPECT_EQ (s.selected, r.selected) << r.x << ", " << r.y;
    }
    // Five releases give three calls, since those outside the bounds must not reach `onPick`
    // either.
    EXPECT_EQ (picks, (std::vector<int> { 2, 3, 0 }));
}

TEST (SegmentedSwitch, BoundToAChoiceFollowsTheParameterOnly)
{
    // A parameter that can also hold values between and beyond the three segments.
    struct Choices : MinimalProcessor
    {
        // The range runs from 0 to 9 without steps, so the parameter accepts values such as 2.6
        // and 7 that match no segment.
        Choices()
            : tree (*this, nullptr, "STATE",
                    { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                   juce::NormalisableRange<float> (0.0f, 9.0f), 0.0f) })
        {}
        juce::AudioProcessorValueTreeState tree;
    } choices;

    family::SegmentedControl control (choices.tree, "mode", { "A", "B", "C" });
    control.setSize (90, 30);
    auto* mode = choices.tree.getParameter ("mode");
    // Values past the last segment show that segment, so 7 gives 2, and 0.4 shows the first. The
    // last row leaves 0 selected, which makes the click below a real change.
    for (const auto& [value, shown] :
         { std::pair (1.0f, 1), std::pair (2.6f, 2), std::pair (7.0f, 2), std::pair (0.4f, 0) })
    {
        // Automation; on the message thread the attachment answers at once.
        mode->setValueNotifyingHost (mode->convertTo0to1 (value));
        EXPECT_EQ (control.selected, shown) << value;
    }

    // Segments are 30 pixels wide here, so x 75 lies in segment 2. The click has to arrive in the
    // parameter as exactly 2, and the selection has to agree with it.
    control.mouseUp (mouseAt (control, { 75.0f, 10.0f }));
    EXPECT_EQ (choices.tree.getRawParameterValue ("mode")->load(), 2.0f);
    EXPECT_EQ (control.selected, 2);
}

TEST (Help, TipsOnlyWhileHelpIsOnExceptTheHelpButtons)
{
    clearSettings();
    family::HelpButton help;
    juce::Slider knob;
    knob.setTooltip ("Feedback: how much of each repeat comes back.");

    // Help is switched on only if it is off, so the test does not depend on the default that
    // cleared settings give. The toggle after it then surely switches help off.
    if (! family::helpOn())
        family::toggleHelp();
    EXPECT_TRUE (family::HelpTooltipWindow::tipsAllowedFor (knob));
    family::toggleHelp();
    ASSERT_FALSE (family::helpOn());
    EXPECT_FALSE (family::HelpTooltipWindow::tipsAllowedFor (knob));
    EXPECT_TRUE (family::HelpTooltipWindow::tipsAllowedFor (help));
    EXPECT_EQ (help.getTooltip(), "Pop-up help: on or off");

    // A window off screen shows no tips at all; one hidden by help shows none either.
    juce::Component parent;
    family::HelpTooltipWindow tips (&parent);
    EXPECT_EQ (tips.getTipFor (knob), "");
}

// The panel has no line of its own in the audit. The hidden button is left out because
// `addChildComponent` does not make it visible, the tiny one because it is only 3 pixels wide.
TEST (Help, AuditListsVisibleControlsWithTheirTextsAndTheMissingOnes)
{
    juce::Component root;
    root.setSize (300, 200);
    juce::Component panel;
    panel.setBounds (0, 0, 300, 200);
    root.addAndMakeVisible (panel);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setBounds (10, 20, 60, 80);
    knob.setTooltip ("Time: how long until the echo comes back.");
    juce::TextButton untitled ("Go");
    untitled.setBounds (100, 20, 40, 20);
    juce::TextButton hidden ("Hidden");
    hidden.setBounds (150, 20, 40, 20);
    juce::TextButton tiny ("Tiny");
    tiny.setBounds (200, 20, 3, 20);
    panel.addAndMakeVisible (knob);
    panel.addAndMakeVisible (untitled);
    panel.addChildComponent (hidden);
    panel.addAndMakeVisible (tiny);

    testing::internal::CaptureStdout();
    family::auditTooltips (root, 0);
    std::fflush (stdout);
    const juce::String printed (testing::internal::GetCapturedStdout());
    juce::StringArray lines;
    lines.addLines (printed.trimEnd());

    ASSERT_EQ (lines.size(), 2) << printed; // the knob's text box, the hidden and the tiny button are left out
    EXPECT_TRUE (lines[0].startsWith ("  ")) << "one level down: indented";
    EXPECT_TRUE (lines[0].contains ("Slider")) << lines[0];
    // The line gives position, size, name in brackets and then the help text. The knob was given
    // no name, so its brackets are empty.
    EXPECT_TRUE (lines[0].contains ("  10,  20  60x80  []  Time: how long")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("[Go]  NO HELP TEXT")) << lines[1];
}

TEST (Help, ZuTipsPrintsOneAuditWithAHeaderShortlyAfterOpening)
{
    juce::Component editor;
    editor.setSize (828, 598);
    juce::TextButton button ("Go");
    button.setBounds (10, 10, 40, 20);
    editor.addAndMakeVisible (button);

    testing_support::unsetVariable ("ZU_TIPS");
    EXPECT_FALSE (family::HelpTooltipWindow (&editor).auditor.isTimerRunning());

    // The variable is set only while the window is constructed, so the decision to audit has to be
    // taken there. Clearing it straight away also keeps it from later tests.
    testing_support::setVariable ("ZU_TIPS", "1");
    family::HelpTooltipWindow tips (&editor);
    testing_support::unsetVariable ("ZU_TIPS");
    EXPECT_TRUE (tips.auditor.isTimerRunning());
    EXPECT_EQ (tips.auditor.getTimerInterval(), 120);

    testing::internal::CaptureStdout();
    // Calling the callback directly avoids waiting 120 ms and needs no running message loop. The
    // callback must stop its own timer, or the audit would be printed again and again.
    tips.auditor.timerCallback();
    std::fflush (stdout);
    juce::StringArray lines;
    lines.addLines (juce::String (testing::internal::GetCapturedStdout()).trimEnd());
    EXPECT_FALSE (tips.auditor.isTimerRunning()) << "once only";
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("--- help text audit of ")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (" (828x598)")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("[Go]  NO HELP TEXT")) << lines[1];
}

// The nested button sits inside a plain component, so `noKeysOnButtons` has to go down through all
// levels and not just the direct children.
TEST (Help, NoButtonAnywhereTakesTheKeyboardAndTheHoldTrackerKeepsTheHeldKnob)
{
    juce::Component root, inner;
    juce::TextButton top ("Top"), nested ("Nested");
    root.addAndMakeVisible (top);
    root.addAndMakeVisible (inner);
    inner.addAndMakeVisible (nested);
    family::noKeysOnButtons (root);
    for (auto* b : { &top, &nested })
    {
        EXPECT_FALSE (b->getWantsKeyboardFocus());
        EXPECT_FALSE (b->getMouseClickGrabsKeyboardFocus());
    }

    juce::Slider knob, other;
    root.addAndMakeVisible (knob);
    root.addAndMakeVisible (other);
    family::HoldTracker tracker;
    // The event belongs to `root` but originates from the knob, as when a parent listens to its
    // children. The tracker must keep the originator, whatever the position says during the drag.
    tracker.mouseDown (mouseAt (root, { 5.0f, 5.0f }, &knob));
    tracker.mouseDrag (mouseAt (root, { 500.0f, 5.0f }, &knob)); // dragged far off the knob and over another
    EXPECT_EQ (tracker.held.getComponent(), &knob);
    tracker.mouseUp (mouseAt (root, { 500.0f, 5.0f }, &knob));
    EXPECT_EQ (tracker.held.getComponent(), nullptr);
}

// Places are tried in the order below, right, left, above, and finally over the control; the first
// with room for the tip wins.
TEST (Help, TipsGoBesideTheirControlAndStayInside)
{
    const juce::Rectangle<int> area (0, 0, 300, 200);
    const juce::Point<int> size (100, 40);
    // With a gap of 8, the first tip starts at y 20 + 30 + 8 = 58 and is centred at x 150 - 50 =
    // 100. In the second row centring would give x -30, which is moved to 0. In the third, below
    // would end at 150 + 40 + 8 + 40 = 238, past 200, so the tip goes right to x 20 + 60 + 8 = 88.
    const struct
    {
        const char* where;
        juce::Rectangle<int> control;
        juce::Rectangle<int> tip;
    } cases[] = {
        { "below, centred", { 100, 20, 100, 30 }, { 100, 58, 100, 40 } },
        { "below, moved inside at the edge", { 0, 20, 40, 30 }, { 0, 58, 100, 40 } },
        { "to the right when below is full", { 20, 150, 60, 40 }, { 88, 150, 100, 40 } },
        { "to the left when right is full too", { 220, 150, 60, 40 }, { 112, 150, 100, 40 } },
        { "above when only above has room", { 0, 150, 300, 50 }, { 100, 102, 100, 40 } },
        { "over it when nothing has room", { 0, 0, 300, 200 }, { 100, 80, 100, 40 } },
    };
    for (const auto& c : cases)
    {
        const auto tip = family::placeTip (c.control, size, area, 8);
        EXPECT_EQ (tip, c.tip) << c.where;
        EXPECT_TRUE (area.contains (tip)) << c.where;
    }
}
