#include "PluginProcessor.h"
#include "family/state/Settings.h"
#include "family/ui/KitFixtures.h"
#include "family/ui/ScalingEditor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
std::unique_ptr<juce::Component> contentOf (int width, int height)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (width, height);
    return content;
}

void storeScale (double scale) { family::writeSetting (family::sharedSettingsOptions(), "scale", scale); }

double storedScale() { return family::readSetting (family::sharedSettingsOptions(), "scale", -1.0); }

// Opens a shell the way a host does: inside a window of the host's.
struct OpenShell
{
    explicit OpenShell (juce::AudioProcessor& processor, int width = 700, int height = 520)
        : shell (std::make_unique<family::ScalingEditor> (processor, contentOf (width, height)))
    {
        window.addAndMakeVisible (*shell);
    }

    juce::Component window;
    std::unique_ptr<family::ScalingEditor> shell;
};
} // namespace

TEST (Shell, WrapsTheContentInMetersAndStripAtTheStoredScale)
{
    clearSettings();
    KitProcessor processor (false);
    OpenShell open (processor);
    auto& shell = *open.shell;
    EXPECT_EQ (shell.getWidth(), 828);
    EXPECT_EQ (shell.getHeight(), 598);
    EXPECT_EQ (shell.getContent()->getBounds(), juce::Rectangle<int> (64, 0, 700, 520));
    EXPECT_EQ (shell.getMeter (false)->getBounds(), juce::Rectangle<int> (0, 0, 64, 520));
    EXPECT_EQ (shell.getMeter (true)->getBounds(), juce::Rectangle<int> (764, 0, 64, 520));
    EXPECT_EQ (shell.getStrip()->getBounds(), juce::Rectangle<int> (0, 520, 828, 78));

    auto* limits = shell.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 579);
    EXPECT_EQ (limits->getMinimumHeight(), 418);
    EXPECT_EQ (limits->getMaximumWidth(), 2070);
    EXPECT_EQ (limits->getMaximumHeight(), 1495);
    EXPECT_NEAR (limits->getFixedAspectRatio(), 828.0 / 598.0, 1e-12);
}

// A host's VST3 view of the framework divides a width by the ratio in single precision and takes
// the smallest whole height holding it: the design's own sizes must come back as they went in.
TEST (Shell, TheShapeGivesBackTheDesignHeightsInSinglePrecision)
{
    const struct
    {
        int width, height;
    } designs[] = { { 828, 598 }, { 1052, 598 }, { 1262, 598 }, { 1134, 520 }, { 700, 520 } };
    for (const auto& d : designs)
    {
        const double ratio = family::ScalingEditor::aspectRatioOf (d.width, d.height);
        const double exact = (double) d.width / d.height;
        EXPECT_GE (ratio, exact) << d.width << " x " << d.height;
        EXPECT_LT (ratio - exact, 1e-6 * exact) << "as good as the exact shape";
        for (const int scaledBy : { 2, 4, 10 }) // the design size, twice it, and 250 %
        {
            const int width = d.width * scaledBy / 2, height = d.height * scaledBy / 2;
            EXPECT_EQ (std::ceil ((float) width / (float) ratio), (float) height) << d.width << " at " << scaledBy;
            EXPECT_EQ (juce::roundToInt (width / ratio), height);
        }
    }
}

TEST (Shell, StoredScalesAreClampedAndTheLastClosedIsKept)
{
    clearSettings();
    KitProcessor processor (false);
    const struct
    {
        double stored;
        int width, height;
    } cases[] = { { 0.2, 580, 419 }, { 3.0, 2070, 1495 }, { 1.5, 1242, 897 } };
    for (const auto& c : cases)
    {
        storeScale (c.stored);
        family::ScalingEditor shell (processor, contentOf (700, 520));
        EXPECT_EQ (shell.getWidth(), c.width) << c.stored;
        EXPECT_EQ (shell.getHeight(), c.height) << c.stored;
    }

    // Numbers far past any int: an infinity is no scale (design size), a vanishing one the least.
    // A text that holds no number, and NaN, are no scale either.
    const struct
    {
        const char* stored;
        int width;
    } texts[] = { { "1e99999999999", 828 },
                  { "-38.2999e9923706055", 828 },
                  { "1e-99999999999", 580 },
                  { "wide", 828 },
                  { "nan", 828 },
                  { "", 828 } };
    for (const auto& t : texts)
    {
        family::writeSetting (family::sharedSettingsOptions(), "scale", juce::String (t.stored));
        family::ScalingEditor shell (processor, contentOf (700, 520));
        EXPECT_EQ (shell.getWidth(), t.width) << t.stored;
    }

    {
        OpenShell open (processor);
        open.shell->chooseScale (1000.0 / 828.0);
        EXPECT_FLOAT_EQ (open.shell->getContent()->getParentComponent()->getTransform().mat00, 1000.0f / 828.0f);
    }
    EXPECT_DOUBLE_EQ (storedScale(), 1000.0 / 828.0);
    OpenShell next (processor);
    EXPECT_EQ (next.shell->getWidth(), 1000);
    EXPECT_EQ (next.shell->getHeight(), 722);
}

namespace
{
// A mouse event on the shell's corner grip, with the buttons and drag it says.
juce::MouseEvent gripEvent (family::ScalingEditor& shell, juce::Point<float> at, juce::ModifierKeys mods, bool dragged)
{
    auto& grip = *shell.getCorner();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &grip, &grip, now, { 2.0f, 2.0f }, now, 1, dragged);
}
} // namespace

// Hosts may keep the window larger than the user asked (some never shrink a window below its
// opening size): the next window opens at the size the user chose, with the grip or the menu.
TEST (Shell, TheScaleChosenIsStoredWhateverSizeAHostForcesAfterwards)
{
    clearSettings();
    KitProcessor processor (false);
    {
        OpenShell open (processor);
        auto& shell = *open.shell;
        shell.chooseScale (0.8);
        EXPECT_EQ (shell.getWidth(), 662);
        EXPECT_EQ (shell.getHeight(), 478);
        shell.setSize (1242, 897);
    }
    EXPECT_DOUBLE_EQ (storedScale(), 0.8);

    {
        OpenShell open (processor);
        auto& shell = *open.shell;
        EXPECT_EQ (shell.getWidth(), 662);
        // A drag of the grip to 1000 wide is a choice, even where the host answers it late or
        // refuses it; a host's resize after it is not.
        ASSERT_NE (shell.getCorner(), nullptr);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto press = gripEvent (shell, { 2.0f, 2.0f }, left, false);
        shell.getCorner()->mouseDown (press);
        shell.mouseDown (press);
        shell.getCorner()->mouseDrag (gripEvent (shell, { 340.0f, 2.0f }, left, true));
        EXPECT_EQ (shell.getWidth(), 1000);
        shell.setSize (662, 478);
        shell.mouseUp (gripEvent (shell, { 340.0f, 2.0f }, left, true));
        EXPECT_DOUBLE_EQ (shell.getChosenScale(), 1000.0 / 828.0);
        // The menu says why the window and its tick differ.
        bool noted = false;
        auto menu = shell.sizeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            noted = noted
                || (it.getItem().itemID == family::ScalingEditor::notAtChosenSizeItem
                    && it.getItem().text == "The host keeps this window at 80 %: the next one opens at 121 %");
        EXPECT_TRUE (noted);
        shell.setSize (1500, 1083);
    }
    EXPECT_DOUBLE_EQ (storedScale(), 1000.0 / 828.0);
}

TEST (Shell, TheSizeMenuOffersSeventyToTwoHundredFiftyPercentAndTicksTheChosenOne)
{
    clearSettings();
    KitProcessor processor (false);
    OpenShell open (processor);
    auto& shell = *open.shell;
    shell.chooseScale (1.25);
    juce::StringArray texts;
    juce::String ticked;
    auto menu = shell.sizeMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            continue;
        texts.add (item.text);
        if (item.isTicked)
            ticked = item.text;
        EXPECT_DOUBLE_EQ (family::ScalingEditor::menuScales[(std::size_t) item.itemID - 1] * 100.0,
                          item.text.getDoubleValue())
            << item.text;
    }
    EXPECT_EQ (texts.joinIntoString (", "), "70 %, 80 %, 90 %, 100 %  (default), 125 %, 150 %, 175 %, 200 %, 250 %");
    EXPECT_EQ (ticked, "125 %");

    // Out of range is brought within it, as a stored scale is.
    shell.chooseScale (0.1);
    EXPECT_EQ (shell.getWidth(), 580);
    shell.chooseScale (9.0);
    EXPECT_EQ (shell.getWidth(), 2070);
}

TEST (Shell, AnEditorNobodyShowedLeavesTheSettingsAlone)
{
    clearSettings();
    EchoAudioProcessor processor;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_TRUE (editor->isResizable());
    }
    // Not even the folders appear. (The framework asks the desktop's settings service about dark
    // mode, which leaves a cache of that service's own in the home; that is not ours.)
    EXPECT_FALSE (family::settingsFile (family::sharedSettingsOptions()).getParentDirectory().exists());
    EXPECT_FALSE (family::settingsFile (family::olderSettingsOptions()).getParentDirectory().exists());
}

TEST (Shell, ProcessorsWithoutTheIoInterfaceGetTheContentAlone)
{
    clearSettings();
    MinimalProcessor processor; // not an IoHost: only the framework's own base
    family::ScalingEditor shell (processor, contentOf (0, 0));
    EXPECT_EQ (shell.getStrip(), nullptr);
    EXPECT_EQ (shell.getMeter (false), nullptr);
    EXPECT_EQ (shell.getDesignWidth(), 1);
    EXPECT_EQ (shell.getDesignHeight(), 1);
}

TEST (Strip, LaysOutWithAndWithoutGainMatch)
{
    clearSettings();
    KitProcessor plain (false), matching (true);
    family::IoStrip without (plain), with (matching);
    for (auto* strip : { &without, &with })
        strip->setSize (828, 78);

    EXPECT_FALSE (without.matchButton.isVisible());
    EXPECT_EQ (without.bypassToggle.getBounds(), juce::Rectangle<int> (372, 25, 84, 28));
    EXPECT_TRUE (without.matchLabelArea.isEmpty());
    EXPECT_EQ (without.inSlider.getBounds(), juce::Rectangle<int> (4, 6, 56, 60));
    EXPECT_EQ (without.outSlider.getBounds(), juce::Rectangle<int> (768, 6, 56, 60));

    EXPECT_TRUE (with.matchButton.isVisible());
    EXPECT_EQ (with.matchButton.getBounds(), juce::Rectangle<int> (285, 25, 80, 28));
    EXPECT_EQ (with.matchLabelArea, juce::Rectangle<int> (373, 25, 66, 28));
    EXPECT_EQ (with.bypassToggle.getBounds(), juce::Rectangle<int> (459, 25, 84, 28));

    // Double-clicks go back to the input parameter's default and to 0 dB out.
    EXPECT_NEAR (with.inSlider.getDoubleClickReturnValue(), -6.0, 1e-5);
    EXPECT_DOUBLE_EQ (with.outSlider.getDoubleClickReturnValue(), 0.0);
}

TEST (Strip, MatchReadOutUsesTheTypographicMinus)
{
    EXPECT_EQ (family::IoStrip::matchText (-3.2f),
               juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"
                                                     "3.2 dB")));
    EXPECT_EQ (family::IoStrip::matchText (0.0f), "+0.0 dB");
    EXPECT_EQ (family::IoStrip::matchText (12.0f), "+12.0 dB");
}
