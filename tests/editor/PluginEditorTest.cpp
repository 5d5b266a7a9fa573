/*
 * Checks the plugin editor headless, by calling its own methods and reading its state rather than
 * sending mouse events. Most checks follow one path: a parameter or a control is changed,
 * `refresh()` is called in place of the editor's timer, and then the component, the repeats view's
 * `display` or the parameter is compared. The `Editor` tests build the bare content at its design
 * size, while the `Window` tests open it inside the scaling shell and also look at pixels, tips
 * and repaint counts. Nothing on screen is expected to follow a parameter until the next
 * `refresh()`, so the order of change, refresh and check matters throughout.
 */
#include "editor/PluginEditor.h"
#include "Parameters.h"
#include "family/ui/Captions.h"
#include "family/ui/HelpTextAudit.h"
#include "family/ui/KitFixtures.h"
#include "family/ui/ScalingEditor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace
{
// Gives each test a fresh processor and the bare editor without its shell, so bounds are in design
// pixels and no scale applies.
class Editor : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }

    // Declared before the editor because the editor is built on a reference to it: members are
    // destroyed in reverse order, so the editor goes first.
    EchoAudioProcessor processor;
    std::unique_ptr<EchoAudioProcessorEditor> editor = std::make_unique<EchoAudioProcessorEditor> (processor);
};
} // namespace

// Pins the layout in exact pixels, so any change to the editor's layout numbers has to be repeated
// here.
TEST_F (Editor, LaysOutItsTableAtDesignSize)
{
    auto& e = *editor;
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1134, 520));
    // The time and note knobs have the same bounds on purpose: they share one place and the sync
    // switch decides which of them is visible.
    const struct
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { e.themeButton, { 1082, 20, 28, 28 } },
        { e.helpButton, { 1048, 20, 28, 28 } },
        { e.syncSwitch, { 220, 20, 140, 28 } },
        { e.repeatsView, { 46, 72, 1042, 224 } },
        { e.tapButton, { 372, 20, 64, 28 } },
        { e.knob (ids::time), { 46, 346, 81, 92 } },
        { e.knob (ids::note), { 46, 346, 81, 92 } },
        { e.knob (ids::feedback), { 151, 346, 81, 92 } },
        { e.knob (ids::tone), { 256, 346, 81, 92 } },
        { e.knob (ids::highpass), { 361, 346, 81, 92 } },
        { e.knob (ids::lowpass), { 466, 346, 81, 92 } },
        { e.knob (ids::mix), { 571, 346, 81, 92 } },
        { e.stereoSwitch, { 142, 442, 500, 32 } },
        { e.knob (ids::duck), { 690, 346, 81, 92 } },
        { e.knob (ids::motion), { 795, 346, 81, 92 } },
        { e.knob (ids::drive), { 900, 346, 81, 92 } },
        { e.knob (ids::diffusion), { 1005, 346, 81, 92 } },
        { e.freezeButton, { 702, 442, 374, 32 } },
    };
    for (const auto& item : layout)
        EXPECT_EQ (item.component.getBounds(), item.bounds) << item.component.getName();
    EXPECT_EQ (e.repeatsArea, juce::Rectangle<int> (24, 58, 1086, 252));
    EXPECT_EQ (e.controlsArea, juce::Rectangle<int> (34, 314, 632, 172));
    // Cells are 105 wide and knobs 81, which leaves 12 on either side: cell 5 starts at 559, so
    // the mix knob is at 559 + 12 = 571. Cells 6, 7 and 9 put the duck, motion and diffusion knobs
    // at 690, 795 and 1005 in the same way.
    EXPECT_EQ (e.cells[5], juce::Rectangle<int> (559, 314, 105, 172));
    EXPECT_EQ (e.movementArea, juce::Rectangle<int> (678, 314, 422, 172));
    EXPECT_EQ (e.cells[6], juce::Rectangle<int> (678, 314, 105, 172));
    EXPECT_EQ (e.cells[7], juce::Rectangle<int> (783, 314, 105, 172));
    EXPECT_EQ (e.cells[9], juce::Rectangle<int> (993, 314, 105, 172));
    // The row is 584 wide and the switch in it 500, set against the right edge: both end at 642,
    // and the 84 left over lie before the switch.
    EXPECT_EQ (e.stereoRow, juce::Rectangle<int> (58, 442, 584, 32));
    EXPECT_TRUE (e.stereoSwitch.separated);
    EXPECT_FALSE (e.syncSwitch.separated);
}

// Follows an automated change of the time mode through to the screen, and uses the whole-repaint
// counter to show that the swap costs one full repaint and no more.
TEST_F (Editor, TimeModeSwapsTheKnobsAndTheCaptionWithinATick)
{
    auto& e = *editor;
    EXPECT_TRUE (e.knob (ids::note).isVisible()); // synced by default
    EXPECT_FALSE (e.knob (ids::time).isVisible());
    EXPECT_EQ (e.captions[0], "Note");

    // This first refresh takes up whatever is still pending from opening the editor, so that the
    // count read next is a settled baseline.
    e.refresh();
    const int before = e.wholeRepaints;
    e.refresh();
    EXPECT_EQ (e.wholeRepaints, before) << "a quiet tick repaints only the view";

    setParameter (processor, ids::sync, 0.0f); // automation
    EXPECT_EQ (e.captions[0], "Note") << "nothing moves before the tick";
    e.refresh();
    EXPECT_TRUE (e.knob (ids::time).isVisible());
    EXPECT_FALSE (e.knob (ids::note).isVisible());
    EXPECT_EQ (e.captions[0], "Time");
    EXPECT_FALSE (e.repeatsView.display.synced);
    EXPECT_EQ (e.wholeRepaints, before + 1) << "one whole repaint for the swap";
    // Another tick after the swap must find nothing left to do; a swap redone on each tick would
    // raise the count here.
    e.refresh();
    EXPECT_EQ (e.wholeRepaints, before + 1);
}

// Covers both directions of a knob's text: value to text for display, and typed text to value,
// through the slider into the parameter.
TEST_F (Editor, KnobsResetToTheTableAndShowTheirOwnTexts)
{
    auto& e = *editor;
    for (const auto& row : editorTable::knobs)
    {
        auto& slider = e.knob (row.id);
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled()) << row.id;
        // The reset value is compared with the parameter table, so a default changed there must
        // reach the knob without a second copy of the number.
        EXPECT_EQ (slider.getDoubleClickReturnValue(), (double) params::defaultOf (row.id)) << row.id;
        EXPECT_FALSE (slider.getTooltip().isEmpty()) << row.id;
    }
    // These three are still at their defaults. The low-pass and the duck show a word instead of a
    // number there, and the note knob shows the name of its table entry.
    EXPECT_EQ (e.knob (ids::lowpass).getTextFromValue (e.knob (ids::lowpass).getValue()), "off");
    EXPECT_EQ (e.knob (ids::note).getTextFromValue (e.knob (ids::note).getValue()), "1/8");
    EXPECT_EQ (e.knob (ids::duck).getTextFromValue (e.knob (ids::duck).getValue()), "off");

    // A value typed into the box is read in its unit and shown in the knob's format.
    e.knob (ids::time).setValue (e.knob (ids::time).getValueFromText ("500"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, ids::time), 500.0f);
    EXPECT_EQ (e.knob (ids::time).getTextFromValue (e.knob (ids::time).getValue()), "500 ms");
    // The unit in the text scales the number: 1.2 kHz is stored as 1200 and comes back with two
    // decimals, as 1.20 kHz.
    e.knob (ids::highpass).setValue (e.knob (ids::highpass).getValueFromText ("1.2 kHz"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, ids::highpass), 1200.0f);
    EXPECT_EQ (e.knob (ids::highpass).getTextFromValue (e.knob (ids::highpass).getValue()), "1.20 kHz");

    // Exponents far past any int read as infinities or zero and end at the knob's limits.
    const struct
    {
        juce::Slider* slider;
        const char* id;
        const char* typed;
        float value;
    } extremes[] = { { &e.knob (ids::time), ids::time, "1e9999999999", 2000.0f },
                     { &e.knob (ids::time), ids::time, "-38.2999e9923706055 s", 1.0f },
                     { &e.knob (ids::feedback), ids::feedback, "1e-9999999999", 0.0f },
                     { &e.knob (ids::lowpass), ids::lowpass, "9e99999999999 kHz", 20000.0f } };
    for (const auto& c : extremes)
    {
        c.slider->setValue (c.slider->getValueFromText (c.typed), juce::sendNotificationSync);
        // Compared exactly, not approximately: a value out of range has to land on the limit
        // itself. "9e99999999999 kHz" ends at 20000, and the negative time at 1.
        EXPECT_EQ (rawValue (processor, c.id), c.value) << c.typed;
    }

    // "nan" is no value at all: the knob stays where it was.
    const float mix = rawValue (processor, ids::mix);
    e.knob (ids::mix).setValue (e.knob (ids::mix).getValueFromText ("nan"), juce::sendNotificationSync);
    // A NaN that got through to the parameter would fail here as well, since NaN compares unequal
    // to everything.
    EXPECT_EQ (rawValue (processor, ids::mix), mix);
}

// The control being held decides which part of the picture is highlighted and what the guide text
// says. The tests set the tracker's pointer directly, which stands for a mouse button kept down on
// that control.
TEST_F (Editor, TheHeldControlLeadsTheRepeatsView)
{
    auto& e = *editor;
    setParameter (processor, ids::feedback, 60.0f);
    e.holdTracker.held = &e.knob (ids::feedback); // pressed on the feedback knob, then dragged over the tone knob
    e.refresh();
    EXPECT_EQ (e.repeatsView.display.highlight, Overlay::feedback);
    EXPECT_EQ (e.repeatsView.display.guide, "FEEDBACK  60 %");
    // The view takes the loop's gain, not the knob's percentage: 60 % becomes 0.6 × 0.95 = 0.57.
    EXPECT_FLOAT_EQ (e.repeatsView.display.feedback, 0.6f * 0.95f);

    const struct
    {
        // A reference, so that `&c.held` below is the address of the editor's own control, which
        // is what the tracker is compared by.
        juce::Component& held;
        Overlay highlight;
        const char* guide;
    } cases[] = { { e.stereoSwitch, Overlay::none, "STEREO  Stereo" },
                  { e.syncSwitch, Overlay::delayTime, "SYNC  Synced" },
                  { e.knob (ids::tone), Overlay::tone, "TONE  0" },
                  { e.knob (ids::duck), Overlay::duck, "DUCK  off" },
                  { e.knob (ids::motion), Overlay::motion, "MOTION  off" },
                  { e.knob (ids::drive), Overlay::drive, "DRIVE  off" },
                  { e.knob (ids::diffusion), Overlay::diffusion, "DIFFUSION  off" },
                  { e.freezeButton, Overlay::none, "FREEZE  Off" },
                  { e.tapButton, Overlay::delayTime, "TAP  only in Free mode" } };
    for (const auto& c : cases)
    {
        e.holdTracker.held = &c.held;
        e.refresh();
        EXPECT_EQ (e.repeatsView.display.highlight, c.highlight) << c.guide;
        EXPECT_EQ (e.repeatsView.display.guide, c.guide);
    }

    setParameter (processor, ids::mix, 50.0f);
    e.holdTracker.held = &e.knob (ids::mix);
    e.refresh();
    EXPECT_EQ (e.repeatsView.display.highlight, Overlay::mix);
    // While the mix knob is held the picture follows its value, 50 % being position 0.5; with the
    // knob let go it returns to 1.
    EXPECT_FLOAT_EQ (e.repeatsView.display.mixPosition, 0.5f);

    // A press on the background: nothing is touched, and the mix position is back at 1.
    e.holdTracker.held = &e;
    e.refresh();
    EXPECT_EQ (e.repeatsView.display.highlight, Overlay::none);
    EXPECT_TRUE (e.repeatsView.display.guide.isEmpty());
    EXPECT_FLOAT_EQ (e.repeatsView.display.mixPosition, 1.0f);
}

// The button and the parameter have to follow each other: a click must reach the parameter at
// once, and automation must reach both the picture and the button at the next refresh.
TEST_F (Editor, TheFreezeButtonHoldsTheRepeatsInThePicture)
{
    auto& e = *editor;
    e.refresh();
    EXPECT_FALSE (e.repeatsView.display.frozen);
    e.freezeButton.setToggleState (true, juce::sendNotificationSync); // a click
    EXPECT_EQ (rawValue (processor, ids::freeze), 1.0f);
    e.refresh();
    EXPECT_TRUE (e.repeatsView.display.frozen);
    setParameter (processor, ids::freeze, 0.0f); // automation
    e.refresh();
    EXPECT_FALSE (e.repeatsView.display.frozen);
    EXPECT_FALSE (e.freezeButton.getToggleState());
}

// Taps set the time as one gesture each, as a host records automation; synced, they do nothing.
TEST_F (Editor, TapsSetTheTimeAsAHostSeesIt)
{
    // Listens as a host would and turns gesture errors into numbers. A proper begin or end adds 1,
    // while one on another parameter, or a begin inside an open gesture, adds 100. The plain
    // totals checked below therefore also prove that the gestures were neither nested nor
    // misplaced.
    struct Host : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            // Both assignments belong to the `if`, joined by the comma. The value arrives
            // normalised to 0 to 1, not in milliseconds.
            if (index == timeIndex)
                lastValue = value, ++changes;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            begins += index == timeIndex && ends == begins ? 1 : 100; // one at a time, on the time only
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            ends += index == timeIndex ? 1 : 100;
        }
        int timeIndex = -1, changes = 0, begins = 0, ends = 0;
        float lastValue = -1.0f;
    } host;
    auto* time = processor.parameters.getParameter (ids::time);
    host.timeIndex = time->getParameterIndex();
    // The index is set before the listener is added, because with -1 any gesture would be counted
    // as one on the wrong parameter.
    processor.addListener (&host);
    auto& e = *editor;

    setParameter (processor, ids::sync, 0.0f);
    // The times are in milliseconds. Four taps 400 apart make three intervals, and the first tap
    // has nothing to measure from, hence a time of 400 ms and three gestures.
    for (const double at : { 10000.0, 10400.0, 10800.0, 11200.0 })
        e.tap (at);
    EXPECT_FLOAT_EQ (rawValue (processor, ids::time), 400.0f);
    EXPECT_FLOAT_EQ (host.lastValue, time->convertTo0to1 (400.0f)) << "what the host was told";
    EXPECT_EQ (host.begins, 3) << "a gesture from the second tap on";
    EXPECT_EQ (host.ends, 3);

    // Synced: the taps change nothing, and leave no count behind for Free mode.
    setParameter (processor, ids::sync, 1.0f);
    e.tap (11500.0);
    e.tap (11600.0);
    setParameter (processor, ids::sync, 0.0f);
    // This has to count as a first tap. Had the synced tap at 11600 been remembered, the interval
    // of 100 would set the time to 100 ms and open a fourth gesture.
    e.tap (11700.0);
    EXPECT_FLOAT_EQ (rawValue (processor, ids::time), 400.0f);
    EXPECT_EQ (host.begins, 3);

    // The button taps when pressed, with the real clock: two at once give the shortest time.
    EXPECT_TRUE (e.tapButton.getTriggeredOnMouseDown());
    e.tapButton.onClick();
    e.tapButton.onClick();
    EXPECT_FLOAT_EQ (rawValue (processor, ids::time), params::get (ids::time).start);
    // The listener is a local and the processor outlives it, so it must be removed before the test
    // returns.
    processor.removeListener (&host);
}

// Opened before any audio has run, the picture shows the delay the echo will use, and follows
// the controls until the echo tells it what it uses.
TEST_F (Editor, BeforeTheFirstBlockShowsTheDelayTheEchoWillUse)
{
    auto& e = *editor;
    // At 120 BPM a quarter note lasts 0.5 s, so note 5, the 1/8, gives 0.25 s, and note 8 gives
    // 0.5 s. In the third case sync is off, so the note is ignored and 480 ms is used as it
    // stands.
    const struct
    {
        float sync, time, note, seconds;
    } cases[] = { { 1.0f, 350.0f, 5.0f, 0.25f }, { 1.0f, 350.0f, 8.0f, 0.5f }, { 0.0f, 480.0f, 5.0f, 0.48f } };
    // Guards the indices used above: if the note table is reordered, the test stops here instead
    // of failing with puzzling times.
    ASSERT_STREQ (echo::notes()[5].name, "1/8");
    for (const auto& c : cases)
    {
        setParameter (processor, ids::sync, c.sync);
        setParameter (processor, ids::time, c.time);
        setParameter (processor, ids::note, c.note);
        e.refresh();
        EXPECT_FLOAT_EQ (e.repeatsView.display.delaySeconds, c.seconds) << c.sync << " " << c.time << " " << c.note;
        EXPECT_FLOAT_EQ (e.repeatsView.display.bpm, 120.0f);
    }

    // The last case left the echo in Free mode at 480 ms, so the host's 90 BPM does not alter the
    // delay expected below.
    TempoPlayHead head (90.0);
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    // From this block on the picture shows what the echo reports, no longer a value worked out
    // from the controls.
    processor.processBlock (block, midi);
    e.refresh();
    EXPECT_FLOAT_EQ (e.repeatsView.display.delaySeconds, 0.48f);
    setParameter (processor, ids::time, 100.0f);
    e.refresh();
    EXPECT_FLOAT_EQ (e.repeatsView.display.delaySeconds, 0.48f) << "until the next block, the echo still uses 480 ms";
    // The play head is a local, so the processor must let go of it before it is destroyed.
    processor.setPlayHead (nullptr);
}

// The click changes the processor's theme setting at once, but the editor's look takes it over
// only in `refresh()`, like any other change.
TEST_F (Editor, ThemeButtonShowsAtTheNextTickAndNoButtonTakesTheKeyboard)
{
    auto& e = *editor;
    ASSERT_FALSE (e.look.dark);
    e.themeButton.onClick(); // what a click on it does
    EXPECT_TRUE (processor.ioDark());
    EXPECT_FALSE (e.look.dark) << "nothing changes on screen before the tick";
    e.refresh();
    EXPECT_TRUE (e.look.dark);
    // Looks the palette up from a child control, to show that the new theme has reached the
    // controls and not just the editor's own look.
    EXPECT_EQ (family::familyPalette (e.knob (ids::feedback)).backgroundTop, e.look.palette.backgroundTop);

    for (auto* child : e.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_FALSE (button->getWantsKeyboardFocus());
            EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
        }
}

// The audit prints its findings, so standard output is captured and searched for the marker of a
// control without help and for the expected texts.
TEST_F (Editor, EveryControlHasItsHelpText)
{
    testing::internal::CaptureStdout();
    family::auditTooltips (*editor, 0);
    std::fflush (stdout);
    const juce::String audit (testing::internal::GetCapturedStdout());
    EXPECT_FALSE (audit.contains ("NO HELP TEXT")) << audit;
    // Each knob the time mode shows, with its own row's text.
    for (const auto& row : editorTable::knobs)
        EXPECT_TRUE (! editor->knob (row.id).isVisible() || audit.contains (row.help)) << row.id;
    for (const char* expected :
         { editorTable::timeModeSwitch.help, editorTable::stereoSwitch.help, editorTable::freezeSwitch.help,
           editorTable::tapHelp, "What the delay is doing", "Switch light / dark", "Pop-up help: on or off" })
        EXPECT_TRUE (audit.contains (expected)) << expected;
}

namespace
{
// The echo's editor in its shell, at the width a host gives the window.
class Window : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }

    // Opens the window at a given width and theme, with the height kept in the design's
    // proportion: 1262 gives 598. Each call replaces the editor, so references from an earlier
    // call, including those to its knobs and its content, must not be used afterwards.
    family::ScalingEditor& open (int width, bool dark)
    {
        // The processor keeps its theme from one opening to the next, so it is toggled only when
        // it differs from the one asked for.
        if (processor.ioDark() != dark)
            processor.theme.toggle();
        editor.reset (processor.createEditor());
        content().refresh();
        shell().setSize (width,
                         juce::roundToInt (width * (double) shell().getDesignHeight() / shell().getDesignWidth()));
        return shell();
    }

    // Casting to a reference makes a wrong type throw, so a changed nesting of shell and content
    // fails at once instead of giving a null pointer.
    family::ScalingEditor& shell() { return dynamic_cast<family::ScalingEditor&> (*editor); }
    EchoAudioProcessorEditor& content() { return dynamic_cast<EchoAudioProcessorEditor&> (*shell().getContent()); }

    EchoAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// How sharp the edges in part of an image are: the typical step between two neighbouring pixels'
// brightness (each step weighted by its size), as a share of the brightness range there. Text
// drawn at the device's pixels turns from background to ink within a pixel or two; text resampled
// from another grid spreads each edge over more pixels, in smaller steps.
float edgeSharpness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    float lowest = 1.0f, highest = 0.0f;
    // Dividing the sum of squares by the sum of steps weights each step by its own size. An edge
    // from 0 to 1 in one step gives 1 / 1 = 1; the same edge in two steps of 0.5 gives 0.5 / 1 =
    // 0.5.
    double steps = 0.0, squares = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float here = image.getPixelAt (x, y).getPerceivedBrightness();
            lowest = std::min (lowest, here);
            highest = std::max (highest, here);
            // The first column has no left neighbour inside the area, and a step taken from
            // outside it would count an edge that does not belong to the text.
            if (x > area.getX())
            {
                const double step = std::abs (here - image.getPixelAt (x - 1, y).getPerceivedBrightness());
                steps += step;
                squares += step * step;
            }
        }
    // An area of one flat colour has no steps and no range, and returns 0 instead of dividing by
    // zero.
    return steps > 0.0 && highest > lowest ? (float) (squares / steps) / (highest - lowest) : 0.0f;
}
} // namespace

TEST_F (Window, EveryPixelIsOpaqueAtEverySize)
{
    for (const bool dark : { false, true })
        for (const int width : { 883, 1262, 1560, 1900 })
        {
            const auto image = snapshot (open (width, dark));
            // Counts all the pixels that are not fully opaque but keeps the position of the first
            // alone, which is enough to find the place in a failure.
            int seeThrough = 0;
            juce::Point<int> first;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() != 0xff && seeThrough++ == 0)
                        first = { x, y };
            EXPECT_EQ (seeThrough, 0) << width << " px wide, dark " << dark << ", first at " << first.toString();
        }
}

// Compares text in the window with the same text drawn directly at the window's scale. If the
// editor were drawn at one size and then stretched, its edges would be softer than those of the
// direct drawing.
TEST_F (Window, TextAtAnyScaleIsAsSharpAsTextDrawnThere)
{
    for (const int width : { 883, 1560, 2040 })
    {
        auto& shell = open (width, false);
        auto& e = content();
        const auto window = snapshot (shell);
        const float scale = (float) width / (float) shell.getDesignWidth();
        // Maps content to window pixels: x becomes (x + 64) × scale. The translation comes first,
        // so the 64 design pixels beside the content are scaled too.
        const auto contentAt = juce::AffineTransform::translation (64.0f, 0.0f).scaled (scale);

        // A caption of the still layer, and the value text of a knob drawn by the knob's own box.
        const juce::Rectangle<int> caption (e.cells[1].getX(), e.controlsArea.getY() + 12, e.cells[1].getWidth(), 14);
        // The slider's first child is taken to be its value box; the assertion after it stops the
        // test if that order changes.
        auto* valueBox = dynamic_cast<juce::Label*> (e.knob (ids::feedback).getChildComponent (0));
        ASSERT_NE (valueBox, nullptr);
        const auto valueArea = e.getLocalArea (valueBox, valueBox->getLocalBounds());

        const struct
        {
            const char* what;
            juce::Rectangle<int> area; // in the content
            std::function<void (juce::Graphics&)> draw;
        } texts[] = {
            { "caption", caption, [&] (juce::Graphics& g) { family::drawCaption (g, e.look, "Feedback", caption); } },
            { "value text", valueArea,
              [&] (juce::Graphics& g)
              {
                  // The label paints from its own top-left corner, so the origin is moved to where
                  // it sits in the content.
                  g.setOrigin (valueArea.getPosition());
                  valueBox->paintEntireComponent (g, false);
              } },
        };
        for (const auto& text : texts)
        {
            // The same text drawn straight onto an image of the window's pixels, on its background.
            const auto inWindow = shell.getLocalArea (&e, text.area);
            // As large as the window's image, so that one rectangle picks out the same pixels in
            // both.
            juce::Image direct (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
            {
                juce::Graphics g (direct);
                // The background is sampled at the area's top-left corner, which has to be free of
                // text. It is filled in before the transform is added, so it covers the whole
                // image.
                g.setColour (window.getPixelAt (inWindow.getX(), inWindow.getY()));
                g.fillAll();
                g.addTransform (contentAt);
                text.draw (g);
            }
            const float drawnThere = edgeSharpness (direct, inWindow);
            // Sharpness is relative to what direct drawing reaches at this scale: if that measures
            // 0.60, the window needs at least 0.57.
            EXPECT_GE (edgeSharpness (window, inWindow), 0.95f * drawnThere) << width << " " << text.what;
        }
    }
}

TEST_F (Window, EveryTipSitsBesideItsControlInsideTheWindow)
{
    auto& shell = open (1262, true);
    auto& tips = shell.getTips();
    auto* holder = tips.getParentComponent();
    int shown = 0;
    // Held in a `std::function` and captured by reference so that the lambda can call itself on
    // each child.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Skipping a hidden component skips its children too. The tip window is left out
            // because it is itself a child of the holder being searched.
            if (! child->isVisible() || child == &tips)
                continue;
            auto* client = dynamic_cast<juce::TooltipClient*> (child);
            // A component counts only if the tip describes that component itself; where the
            // described control is another one, no tip is shown for it here.
            const bool ownTip = client != nullptr && client->getTooltip().isNotEmpty()
                && &family::HelpTooltipWindow::describedControl (*child, client->getTooltip()) == child;
            if (ownTip)
            {
                tips.showTipFor (*child);
                ++shown;
                // The tip window is larger than the visible box by a margin on each side, which is
                // taken off before checking for overlap. The control's bounds are converted to the
                // holder's coordinates, the ones the tip window's bounds are in.
                const auto box = tips.getBounds().reduced (family::TipLook::margin);
                const auto control = holder->getLocalArea (child, child->getLocalBounds());
                EXPECT_TRUE (holder->getLocalBounds().contains (box)) << child->getName() << " " << box.toString();
                EXPECT_FALSE (box.intersects (control)) << child->getName() << " " << box.toString();
                tips.hideTip();
            }
            visit (*child);
        }
    };
    visit (*holder);
    // Without a minimum count the test would also pass if the search found no tips at all.
    EXPECT_GE (shown, 16) << "knobs, switches, buttons, the view, the meters and the strip";
}

TEST_F (Window, TheValueBoxTakesThePalettesLookAndKeepsEnterAndEscape)
{
    for (const bool dark : { false, true })
    {
        open (1262, dark);
        auto& knob = content().knob (ids::mix);
        const auto& p = content().look.palette;
        auto* box = dynamic_cast<juce::Label*> (knob.getChildComponent (0));
        ASSERT_NE (box, nullptr);

        box->showEditor();
        auto* typing = box->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        EXPECT_EQ (typing->findColour (juce::TextEditor::backgroundColourId), p.track) << dark;
        EXPECT_EQ (typing->findColour (juce::TextEditor::textColourId), p.text) << dark;
        // An alpha of 0x4c is 76 of 255, so the selection shows the accent colour at about 30 %.
        EXPECT_EQ (typing->findColour (juce::TextEditor::highlightColourId), p.accent.withAlpha ((juce::uint8) 0x4c));
        EXPECT_EQ (typing->findColour (juce::CaretComponent::caretColourId), p.accent);
        EXPECT_EQ (typing->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (typing->getFont().getHeight(), content().look.getLabelFont (*box).getHeight());
        EXPECT_EQ (typing->getBounds(), box->getLocalBounds()) << "where the value text was";

        const double before = knob.getValue();
        typing->setText ("80");
        box->hideEditor (true); // Escape
        EXPECT_EQ (knob.getValue(), before);
        box->showEditor();
        // The text editor is fetched again because hiding the box deleted the earlier one, and
        // `typing` no longer points to anything.
        box->getCurrentTextEditor()->setText ("80");
        box->hideEditor (false); // Enter, or the focus moving away
        EXPECT_EQ (knob.getValue(), 80.0);
    }
}

TEST_F (Window, TheHelpAuditCoversTheWholeWindow)
{
    auto& shell = open (1262, false);
    testing::internal::CaptureStdout();
    // Calls the auditor's timer callback directly, so the audit runs now and its output falls
    // within the capture.
    shell.getTips().auditor.timerCallback();
    std::fflush (stdout);
    const juce::String audit (testing::internal::GetCapturedStdout());
    EXPECT_TRUE (audit.startsWith ("--- help text audit of ")) << audit;
    EXPECT_TRUE (audit.contains ("(1262x598)")) << audit;
    EXPECT_FALSE (audit.contains ("NO HELP TEXT")) << audit;
    // The first text belongs to the echo's own controls and the others to the window around them,
    // which shows that the audit crosses from the shell into the content.
    for (const char* expected : { "How much of each repeat", "Input level:", "Output level:", "Input gain:",
                                  "Output gain:", "Bypass:", "Pop-up help: on or off" })
        EXPECT_TRUE (audit.contains (expected)) << expected;
}

TEST_F (Window, AQuietSecondDrawsNothing)
{
    auto& shell = open (1262, true);
    auto& e = content();
    // Lets the meters settle first, so that a first repaint after opening is not counted below.
    // The editor had its own refresh in `open`.
    for (const bool output : { false, true })
        shell.getMeter (output)->refresh();
    const int viewBefore = e.viewRepaints, wholeBefore = e.wholeRepaints;

    // A second of ticks with nothing playing and nothing touched: twenty of the editor's, thirty
    // of each meter's.
    int meterRepaints = 0;
    for (int tick = 0; tick < 30; ++tick)
    {
        if (tick < 20)
            e.refresh();
        // A meter's `refresh` returns whether it had to repaint, so the sum is the number of
        // repaints over all ticks and both meters.
        for (const bool output : { false, true })
            meterRepaints += shell.getMeter (output)->refresh() ? 1 : 0;
    }
    EXPECT_EQ (e.viewRepaints, viewBefore);
    EXPECT_EQ (e.wholeRepaints, wholeBefore);
    EXPECT_EQ (meterRepaints, 0);

    // Touching a control shows at the next tick, once.
    e.holdTracker.held = &e.knob (ids::feedback);
    e.refresh();
    // The second refresh finds the same control held and must add no repaint, so the count rises
    // by exactly one.
    e.refresh();
    EXPECT_EQ (e.viewRepaints, viewBefore + 1);
}
