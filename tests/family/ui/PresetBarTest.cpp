/*
 * Drives a preset bar by calls: the tests pick menu items by id, put text in its name field and
 * answer with confirm() or cancel(). The bar moves from browsing to naming, asking or telling, and
 * confirm() means save, replace, delete or dismiss according to the mode it is in. Presets are
 * files in a temporary home made for each test, so the checks can look at the bar's mode and name,
 * at a freshly built menu and at the files themselves.
 */
#include "family/ui/PresetBar.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct Item
{
    juce::String text;
    int id;
    bool enabled, ticked, header;
};

// Copies the menu's top level into plain values that outlive the menu. Separators are dropped, so
// positions in the result count headers and choices alone.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            items.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader });
    }
    return items;
}

// Gives the first item with exactly this text, or null. The pointer leads into the vector, so it
// holds only while that vector lives unchanged.
const Item* find (const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

class PresetBarTest : public ::testing::Test
{
protected:
    // The order of these members matters: the temporary home comes first, so it is in place when
    // the processor is made, and the bar comes last, so it is destroyed before the preset bank it
    // refers to.
    testing_support::ScopedTemporaryHome temporaryHome { "zu-bar" };
    juce::File home = temporaryHome.folder();
    std::unique_ptr<EchoAudioProcessor> p = std::make_unique<EchoAudioProcessor>();
    std::unique_ptr<family::PresetBar> bar = std::make_unique<family::PresetBar> (p->presetBank);

    void SetUp() override { bar->setSize (family::PresetBar::width, family::PresetBar::height); }

    // Takes the value in the parameter's own units, such as 40 for the feedback, and converts it
    // because setValueNotifyingHost expects 0 to 1.
    void set (const char* id, float value)
    {
        auto* parameter = p->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Leaves the bar in the mode the save led to: browsing once stored, asking when the name is
    // taken, telling when the folder cannot be written. Callers check that mode themselves.
    void saveThroughTheBar (const juce::String& name)
    {
        bar->menuPicked (family::PresetBar::MenuItem::saveAs);
        ASSERT_EQ (bar->mode(), family::PresetBar::Mode::naming);
        bar->nameEditor.setText (name);
        bar->confirm();
    }
};
} // namespace

TEST_F (PresetBarTest, TheMenuListsTheFactoryThenTheUsersPresetsThenWhatCanBeDone)
{
    auto items = itemsOf (bar->menu());
    ASSERT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "Factory presets");
    // The header is item 0, so preset i stands at i + 1, in the table's order.
    for (std::size_t i = 0; i < presets::table.size(); ++i)
        EXPECT_EQ (items[i + 1].text, presets::table[i].name);
    ASSERT_NE (find (items, "Your presets"), nullptr);
    EXPECT_FALSE (find (items, "None saved yet")->enabled);
    // The dots are one character outside ASCII, which juce::String's plain char constructor does
    // not take.
    const auto saveAs = juce::String ("Save as") + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto rename = juce::String ("Rename") + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    EXPECT_TRUE (find (items, saveAs)->enabled);
    EXPECT_FALSE (find (items, rename)->enabled) << "only the user's own presets can be renamed";
    EXPECT_FALSE (find (items, "Delete")->enabled);
    EXPECT_TRUE (find (items, "Default settings")->enabled);

    bar->menuPicked (find (items, "Dark Repeats")->id);
    EXPECT_EQ (bar->shownName(), "Dark Repeats");
    // An edit adds the star to the name, but the preset stays the chosen one and keeps its tick.
    set ("tone", 10.0f);
    EXPECT_EQ (bar->shownName(), "Dark Repeats *");
    EXPECT_TRUE (find (itemsOf (bar->menu()), "Dark Repeats")->ticked);

    saveThroughTheBar ("Brighter Repeats");
    EXPECT_EQ (bar->mode(), family::PresetBar::Mode::browsing);
    EXPECT_EQ (bar->shownName(), "Brighter Repeats");
    // The earlier list is a copy from before the save, so the menu has to be read again.
    items = itemsOf (bar->menu());
    EXPECT_EQ (find (items, "None saved yet"), nullptr);
    ASSERT_NE (find (items, "Brighter Repeats"), nullptr);
    EXPECT_TRUE (find (items, "Brighter Repeats")->ticked);
    EXPECT_TRUE (find (items, rename)->enabled);
    EXPECT_TRUE (find (items, "Delete")->enabled);
}

TEST_F (PresetBarTest, SavingOverAPresetAsksFirstAndDeletingAsksToo)
{
    set ("feedback", 40.0f);
    saveThroughTheBar ("Throw");
    set ("feedback", 75.0f);
    saveThroughTheBar ("Throw");
    ASSERT_EQ (bar->mode(), family::PresetBar::Mode::asking);
    EXPECT_TRUE (bar->question().contains ("Replace")) << bar->question();
    // Refusing must leave the file at 40, though the parameter already stands at 75.
    bar->cancel();
    juce::String error;
    auto users = p->presetBank.userPresets();
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ ((float) p->presetBank.userLibrary()
                   .read (users[0].file, error)
                   .getChildWithProperty ("id", "feedback")
                   .getProperty ("value"),
               40.0f);

    // Cancelling left the parameter at 75, so the same save comes up again, this time to be
    // confirmed.
    saveThroughTheBar ("Throw");
    bar->confirm();
    EXPECT_EQ (bar->mode(), family::PresetBar::Mode::browsing);
    EXPECT_EQ ((float) p->presetBank.userLibrary()
                   .read (users[0].file, error)
                   .getChildWithProperty ("id", "feedback")
                   .getProperty ("value"),
               75.0f);

    // Removal acts on the preset the bar now shows, Throw. Its path was kept in users, so the file
    // can be looked for before and after the answer.
    bar->menuPicked (family::PresetBar::MenuItem::remove);
    ASSERT_EQ (bar->mode(), family::PresetBar::Mode::asking);
    EXPECT_TRUE (users[0].file.existsAsFile()) << "deleted before the answer";
    bar->confirm();
    EXPECT_FALSE (users[0].file.existsAsFile());
    EXPECT_EQ (bar->shownName(), "Default settings *") << "the sound stays, under no preset's name";
}

TEST_F (PresetBarTest, AFolderThatCannotBeWrittenIsToldInTheBarAndTheSoundStays)
{
    // A file where the presets' folder should begin stops root too.
    ASSERT_TRUE (testing_support::userPresetsIn (home).getParentDirectory().replaceWithText ("in the way"));
    set ("feedback", 55.0f);
    saveThroughTheBar ("Nowhere");
    ASSERT_EQ (bar->mode(), family::PresetBar::Mode::telling);
    EXPECT_TRUE (bar->question().startsWith ("Cannot save in ")) << bar->question();
    EXPECT_EQ (p->parameters.getRawParameterValue ("feedback")->load(), 55.0f);
    EXPECT_EQ (bar->shownName(), "Default settings *");
    // In telling mode confirm() just takes the message away.
    bar->confirm();
    EXPECT_EQ (bar->mode(), family::PresetBar::Mode::browsing);
}
