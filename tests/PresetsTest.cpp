/*
 * Checks presets from the two sides that can choose one: the plug-in's own bank, and a host that
 * sets parameters or hands over a state. The tests move parameters through the processor and then
 * ask its bank for the current name and whether the sound counts as changed. Further processors
 * play another instance or a reopened project, which get at the first one's work through the
 * preset folder or a saved state. The bypass is the exception throughout: it belongs to a project,
 * not to a preset.
 */
#include "Presets.h"
#include "Identity.h"
#include "family/state/PresetFile.h"
#include "family/state/RestoredState.h"
#include "support/ProcessorFixture.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
using Slot = family::PresetBank::Slot;

class Presets : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the temporary home is in place before
    // the processor exists and is removed after it has gone.
    ScopedTemporaryHome temporaryHome { "zu-presets" };
    juce::File home = temporaryHome.folder();
    std::unique_ptr<EchoAudioProcessor> p = std::make_unique<EchoAudioProcessor>();
    // Refers into the processor above, so it must be declared after it and is valid only while
    // that same processor lives.
    family::PresetBank& bank = p->presetBank;

    // Where the bank keeps its files, worked out separately from the bank. It only names the
    // folder and does not create it.
    juce::File userFolder() const
    {
        return testing_support::userPresetsIn (home)
            .getChildFile (identity::companyName)
            .getChildFile (identity::productName);
    }

    // A failed assertion leaves this helper, not the test that called it, so the test goes on and
    // may report further failures.
    void saveAs (const juce::String& name)
    {
        juce::String error;
        ASSERT_EQ (bank.saveAs (name, false, error), family::PresetLibrary::Saved::saved) << error;
    }

    // An unknown name gives the table's size, one past the last preset. The tests use the result
    // as an index, so the names they pass must be in the table.
    static std::size_t factoryIndex (const char* name)
    {
        for (std::size_t i = 0; i < presets::table.size(); ++i)
            if (juce::String (presets::table[i].name) == name)
                return i;
        return presets::table.size();
    }

    // A preset's values stand in the order of params::table, so one index serves both. The bypass
    // has a place in that order as well, but is passed over.
    void expectValuesOf (const presets::Preset& preset)
    {
        for (std::size_t i = 0; i < params::table.size(); ++i)
        {
            if (params::table[i].id == std::string_view (ids::bypass))
                continue;
            EXPECT_EQ (rawValue (*p, params::table[i].id), preset.values[i])
                << preset.name << " " << params::table[i].id;
        }
    }
};

juce::MemoryBlock saved (EchoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST_F (Presets, AFactoryPresetSetsEveryParameterButTheBypassAndTellsTheHost)
{
    // Counts what a host would be told: each parameter change, and each gesture begun.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        int changes = 0, gestures = 0;
    } host;
    p->addListener (&host);
    setParameter (*p, ids::bypass, 1.0f);
    // Setting the bypass just above was reported too, so the count starts again before the preset
    // is loaded.
    host.changes = 0;

    bank.loadFactory (factoryIndex ("Dub Throw"));
    expectValuesOf (presets::table[factoryIndex ("Dub Throw")]);
    EXPECT_EQ (rawValue (*p, ids::bypass), 1.0f) << "a preset is a sound; the bypass is the player's";
    EXPECT_GT (host.changes, 0);
    EXPECT_EQ (host.changes, host.gestures) << "every change inside a gesture, as a host's own would be";
    EXPECT_EQ (bank.currentName(), "Dub Throw");
    EXPECT_FALSE (bank.isEdited());
    // The listener is a local and goes at the end of the test, while the processor lives on until
    // the fixture is destroyed, so it has to be taken off here.
    p->removeListener (&host);
}

TEST_F (Presets, TheNameIsMarkedChangedOnceAControlMovesButNotForBypassOrTheme)
{
    EXPECT_EQ (bank.currentName(), "Default settings");
    EXPECT_FALSE (bank.isEdited());
    bank.loadFactory (0);
    // Both are changed straight after a preset was loaded and before feedback moves, so a mark at
    // this point could only come from the bypass or the theme.
    setParameter (*p, ids::bypass, 1.0f);
    p->theme.toggle();
    EXPECT_FALSE (bank.isEdited());
    setParameter (*p, "feedback", 66.0f);
    EXPECT_TRUE (bank.isEdited());
    bank.loadDefaults();
    EXPECT_EQ (bank.currentName(), "Default settings");
    EXPECT_FALSE (bank.isEdited());
    EXPECT_EQ (rawValue (*p, "feedback"), params::get ("feedback").defaultValue);
}

// A host that loads a preset of its own sets the parameters one by one, each through its own
// port's float: once they have settled, the sound is named after the preset it is.
TEST_F (Presets, ASoundAHostSetToAPresetTakesThatPresetsName)
{
    // Saved first so that the folder holds a user preset to be found near the end: the defaults
    // with feedback at 61 and mix at 44.
    setParameter (*p, "feedback", 61.0f);
    setParameter (*p, "mix", 44.0f);
    saveAs ("My Throw");
    bank.loadDefaults();
    setParameter (*p, ids::bypass, 1.0f); // the player's, not the sound's

    // Sets the parameters one at a time past the bank, which therefore keeps its old name and
    // counts the sound as changed until nameTheSound compares it with the presets.
    const auto setAsAHost = [this] (const presets::Preset& preset)
    {
        for (std::size_t i = 0; i < params::table.size(); ++i)
            if (params::table[i].id != std::string_view (ids::bypass))
                setParameter (*p, params::table[i].id, preset.values[i]);
    };
    setAsAHost (presets::table[factoryIndex ("Tape Echo")]);
    EXPECT_TRUE (bank.isEdited());
    // Returns true only when it gave the sound a name, so a second call on the same sound gives
    // false.
    EXPECT_TRUE (bank.nameTheSound());
    EXPECT_EQ (bank.currentName(), "Tape Echo");
    EXPECT_FALSE (bank.isEdited());
    EXPECT_FALSE (bank.nameTheSound()) << "named already";

    // One value off: the preset it came from, changed.
    setParameter (*p, "mix", 12.5f);
    // With mix at 12.5 the sound matches no preset, so the last name found stays and only the mark
    // changes.
    EXPECT_FALSE (bank.nameTheSound());
    EXPECT_EQ (bank.currentName(), "Tape Echo");
    EXPECT_TRUE (bank.isEdited());

    // The user's own, read from the folder, and the defaults.
    for (const auto& parameter : params::table)
        if (parameter.id != std::string_view (ids::bypass))
            setParameter (*p, parameter.id, parameter.defaultValue);
    // The defaults with these two values are exactly what was saved as "My Throw". The bypass is
    // on now and was not then, which must not prevent the match.
    setParameter (*p, "feedback", 61.0f);
    setParameter (*p, "mix", 44.0f);
    EXPECT_TRUE (bank.nameTheSound());
    EXPECT_EQ (bank.currentName(), "My Throw");
    setParameter (*p, "feedback", params::get ("feedback").defaultValue);
    setParameter (*p, "mix", params::get ("mix").defaultValue);
    EXPECT_TRUE (bank.nameTheSound());
    EXPECT_EQ (bank.currentName(), family::PresetBank::defaultName);
    EXPECT_FALSE (bank.isEdited());
}

TEST_F (Presets, UserPresetsSaveLoadStepRenameAndDelete)
{
    setParameter (*p, "feedback", 61.0f);
    setParameter (*p, "mix", 44.0f);
    saveAs ("My Throw");
    EXPECT_EQ (bank.currentName(), "My Throw");
    EXPECT_FALSE (bank.isEdited());
    EXPECT_TRUE (userFolder().getChildFile ("My Throw.vstpreset").existsAsFile());

    // Another instance lists it and loads it.
    EchoAudioProcessor other;
    // Nothing but the folder links the two instances, so the list must come from the files there.
    const auto users = other.presetBank.userPresets();
    ASSERT_EQ (users.size(), 1u);
    juce::String error;
    ASSERT_TRUE (other.presetBank.loadUser (users[0], error)) << error;
    EXPECT_EQ (rawValue (other, "feedback"), 61.0f);
    EXPECT_EQ (rawValue (other, "mix"), 44.0f);
    EXPECT_EQ (other.presetBank.currentName(), "My Throw");

    // Next from the last factory preset is the user's first, and next from that wraps round.
    bank.loadFactory (presets::table.size() - 1);
    // Stepping treats the factory presets and then the user's as one ring. With a single user
    // preset, one step on from the last factory preset reaches it and another returns to the
    // first.
    bank.step (+1);
    EXPECT_EQ (bank.currentName(), "My Throw");
    EXPECT_EQ (rawValue (*p, "feedback"), 61.0f);
    bank.step (+1);
    EXPECT_EQ (bank.currentName(), presets::table[0].name);
    bank.step (-1);
    EXPECT_EQ (bank.currentName(), "My Throw");

    // The entry came from the other instance's list and is good here too, as both banks use the
    // same folder.
    ASSERT_TRUE (bank.rename (users[0], "Vocal Throw", error)) << error;
    EXPECT_EQ (bank.currentName(), "Vocal Throw");
    ASSERT_EQ (bank.userPresets().size(), 1u);
    EXPECT_EQ (bank.userPresets()[0].name, "Vocal Throw");
    // The list is asked for again, because users[0] still describes the preset under the name it
    // had before.
    ASSERT_TRUE (bank.remove (bank.userPresets()[0], error));
    EXPECT_TRUE (bank.userPresets().empty());
}

TEST_F (Presets, AUserPresetCannotTakeAFactoryNameAndFactoryCopiesAreNotListedAsTheUsers)
{
    juce::String error;
    // The factory preset is "Dub Throw": a name that differs only in its capitals is refused as
    // well.
    EXPECT_EQ (bank.saveAs ("dub throw", false, error), family::PresetLibrary::Saved::failed);
    EXPECT_TRUE (error.contains ("factory preset")) << error;
    // What an install copies beside the user's presets: the factory's own files.
    bank.loadFactory (factoryIndex ("Dub Throw"));
    // Goes straight to the library, past the bank's refusal of factory names. The file is then in
    // the folder, and the bank has to leave it out of the user's list.
    ASSERT_EQ (bank.userLibrary().save ("Dub Throw", p->soundDocument(), false, error),
               family::PresetLibrary::Saved::saved);
    EXPECT_TRUE (bank.userPresets().empty());
}

TEST_F (Presets, AAndBKeepTwoSettingsAndBStartsAsACopyOfA)
{
    bank.loadFactory (factoryIndex ("Tape Echo"));
    setParameter (*p, "feedback", 20.0f);
    // The first visit to B finds A's sound there, including the change to feedback made after the
    // preset was loaded.
    bank.switchTo (Slot::b);
    EXPECT_EQ (rawValue (*p, "feedback"), 20.0f);
    setParameter (*p, "feedback", 80.0f);
    bank.switchTo (Slot::a);
    EXPECT_EQ (rawValue (*p, "feedback"), 20.0f);
    // The changed mark belongs to the slot: A was altered after "Tape Echo" was loaded and still
    // says so after a visit to B.
    EXPECT_TRUE (bank.isEdited());
    bank.switchTo (Slot::b);
    EXPECT_EQ (rawValue (*p, "feedback"), 80.0f);

    // Copying while B is in use changes the sound at once: feedback goes from B's 80 to A's 20.
    bank.copyAToB();
    EXPECT_EQ (rawValue (*p, "feedback"), 20.0f);
    bank.switchTo (Slot::a);
    setParameter (*p, "feedback", 33.0f);
    // Copying while A is in use takes its live value, 33, and not the 20 it held when B was last
    // left.
    bank.copyAToB();
    bank.switchTo (Slot::b);
    EXPECT_EQ (rawValue (*p, "feedback"), 33.0f);
}

TEST_F (Presets, TheProjectKeepsThePresetsNameAndWhetherItWasChanged)
{
    bank.loadFactory (factoryIndex ("Doubler"));
    {
        EchoAudioProcessor reopened;
        const auto state = saved (*p);
        reopened.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (reopened.presetBank.currentName(), "Doubler");
        EXPECT_FALSE (reopened.presetBank.isEdited());
    }
    // Changed after loading, so the second save must carry three things: the preset's name, the
    // new mix value and the fact that the two no longer agree.
    setParameter (*p, "mix", 12.0f);
    {
        EchoAudioProcessor reopened;
        const auto state = saved (*p);
        reopened.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (reopened.presetBank.currentName(), "Doubler");
        EXPECT_TRUE (reopened.presetBank.isEdited());
        EXPECT_EQ (rawValue (reopened, "mix"), 12.0f);
    }
}

TEST_F (Presets, AStateWithoutANameShowsTheDefaultsChangedUnlessItIsThem)
{
    const auto restoreFrom = [] (EchoAudioProcessor& processor, const char* xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    };
    // No name is given and feedback is off its default, so the sound shows as the default
    // settings, changed.
    restoreFrom (*p, R"(<STATE><PARAM id="feedback" value="70"/></STATE>)");
    EXPECT_EQ (bank.currentName(), "Default settings");
    EXPECT_TRUE (bank.isEdited());
    EchoAudioProcessor fresh;
    // 35 is the default of feedback, so nothing differs from the default settings and the mark
    // stays off.
    restoreFrom (fresh, R"(<STATE><PARAM id="feedback" value="35"/></STATE>)");
    EXPECT_EQ (fresh.presetBank.currentName(), "Default settings");
    EXPECT_FALSE (fresh.presetBank.isEdited());
}

namespace
{
// The plug-in state inside a preset file, handed to the processor as a VST3 host's preset menu
// hands it (the wrapper takes its trailer off first).
void loadAsAHost (EchoAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    juce::String error;
    const auto state = family::readVst3Preset (bytes, identity::vst3ClassId, error);
    ASSERT_TRUE (state.has_value()) << error;
    processor.setStateInformation (state->getData(), (int) state->getSize());
}

void restore (EchoAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}
} // namespace

TEST_F (Presets, APresetLeavesTheBypassAsItIsWhereverItIsChosenAndAProjectKeepsIt)
{
    // The bypass is on while saving, so a preset that took it along would hold an entry for it,
    // which the check on the read-back document would find.
    setParameter (*p, ids::bypass, 1.0f);
    setParameter (*p, ids::feedback, 61.0f);
    saveAs ("Mine");
    const auto file = userFolder().getChildFile ("Mine.vstpreset");
    juce::String error;
    const auto held = bank.userLibrary().read (file, error);
    ASSERT_TRUE (held.isValid()) << error;
    EXPECT_FALSE (held.getChildWithProperty ("id", ids::bypass).isValid()) << "a preset holds no bypass";
    EXPECT_TRUE (held.getChildWithProperty ("id", ids::feedback).isValid());

    // Run with the bypass off and on, so that a loader which forced it to one value would fail in
    // one of the two rounds.
    for (const float bypass : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (bypass);
        EchoAudioProcessor other;
        setParameter (other, ids::bypass, bypass);
        loadAsAHost (other, file);
        EXPECT_EQ (rawValue (other, ids::feedback), 61.0f);
        EXPECT_EQ (rawValue (other, ids::bypass), bypass);
        other.presetBank.loadFactory (factoryIndex ("Dub Throw"));
        EXPECT_EQ (rawValue (other, ids::bypass), bypass);

        // A project comes back with the bypass it was saved with, whatever the instance had.
        EchoAudioProcessor reopened;
        // Starts at the opposite of what was saved, 1 for 0 and 0 for 1, so the right value can
        // only come from the state.
        setParameter (reopened, ids::bypass, 1.0f - bypass);
        restore (reopened, saved (other));
        EXPECT_EQ (rawValue (reopened, ids::bypass), bypass);
    }
}

// Files saved before presets left the bypass out hold it off. The window's bar leaves the bypass
// alone as it always did; a host hands the file's state to the plug-in as it hands a project's,
// which the plug-in cannot tell apart, so the bypass takes the file's value there, as it always did.
TEST_F (Presets, AnOlderPresetFileThatHoldsTheBypassLoadsAsBefore)
{
    setParameter (*p, ids::feedback, 52.0f);
    // Lists every id in the table, the bypass included, to build the kind of document that a save
    // from the bank would no longer make.
    auto older = family::currentValuesDocument ("STATE", p->parameters,
                                                []
                                                {
                                                    juce::StringArray all;
                                                    for (const auto& parameter : params::table)
                                                        all.add (parameter.id);
                                                    return all;
                                                }());
    older.setProperty (family::PresetLibrary::nameKey, "Older", nullptr);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*older.createXml(), state);
    const auto file = userFolder().getChildFile ("Older.vstpreset");
    // Nothing has been saved through the bank in this test, so the folder has to be made before
    // the file is written.
    ASSERT_TRUE (userFolder().createDirectory());
    const auto bytes = family::writeVst3Preset (identity::vst3ClassId, state);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    EchoAudioProcessor bar, host;
    // Both start bypassed and the file holds the bypass off, so the value afterwards shows whether
    // the file's entry was used.
    for (auto* processor : { &bar, &host })
        setParameter (*processor, ids::bypass, 1.0f);
    const auto users = bar.presetBank.userPresets();
    ASSERT_EQ (users.size(), 1u);
    juce::String error;
    ASSERT_TRUE (bar.presetBank.loadUser (users[0], error)) << error;
    EXPECT_EQ (rawValue (bar, ids::feedback), 52.0f);
    EXPECT_EQ (rawValue (bar, ids::bypass), 1.0f);
    loadAsAHost (host, file);
    EXPECT_EQ (rawValue (host, ids::feedback), 52.0f);
    EXPECT_EQ (rawValue (host, ids::bypass), 0.0f);
}

TEST_F (Presets, DeletingTheCurrentPresetLeavesItsSoundUnderNoPresetsName)
{
    setParameter (*p, ids::feedback, 61.0f);
    saveAs ("Gone");
    saveAs ("Stays");
    // Both slots now carry the name "Stays", so deleting that preset has to clear it in the slot
    // not in use as well.
    bank.switchTo (Slot::b); // B starts as a copy of A: "Stays"
    juce::String error;
    for (const auto& preset : bank.userPresets())
    {
        if (preset.name == "Gone")
        {
            ASSERT_TRUE (bank.remove (preset, error)) << error;
        }
    }
    EXPECT_EQ (bank.currentName(), "Stays") << "another preset's name stays";

    // Only "Stays" is left by now. Its name goes while the sound remains: feedback is still 61,
    // shown as the default settings, changed.
    for (const auto& preset : bank.userPresets())
        ASSERT_TRUE (bank.remove (preset, error)) << error;
    EXPECT_EQ (bank.currentName(), "Default settings");
    EXPECT_TRUE (bank.isEdited());
    EXPECT_EQ (rawValue (*p, ids::feedback), 61.0f);
    bank.switchTo (Slot::a);
    EXPECT_EQ (bank.currentName(), "Default settings") << "nor does the other slot keep it";
    EXPECT_TRUE (bank.isEdited());

    EchoAudioProcessor reopened;
    // A project saved after the deletion must not bring the old name back either, though it still
    // carries the sound.
    restore (reopened, saved (*p));
    EXPECT_EQ (reopened.presetBank.currentName(), "Default settings");
    EXPECT_TRUE (reopened.presetBank.isEdited());
    EXPECT_EQ (rawValue (reopened, ids::feedback), 61.0f);
}

#ifdef ZU_VST3_PRESETS_DIR
// What the bar saves for a factory preset's settings is, byte for byte, the factory's file that
// the VST3 SDK's preset writer made through the built bundle.
TEST_F (Presets, ASavedPresetIsTheFileTheVst3SdkWritesForTheSameSettings)
{
    for (std::size_t i = 0; i < presets::table.size(); ++i)
    {
        // Loading sets the parameters that soundDocument then reads. The save goes straight to the
        // library because the bank refuses factory names.
        bank.loadFactory (i);
        juce::String error;
        ASSERT_EQ (bank.userLibrary().save (presets::table[i].name, p->soundDocument(), true, error),
                   family::PresetLibrary::Saved::saved)
            << error;
        const auto name = juce::String (presets::table[i].name) + ".vstpreset";
        juce::MemoryBlock ours, sdks;
        ASSERT_TRUE (userFolder().getChildFile (name).loadFileAsData (ours));
        // The reference file has the same name in the folder given by ZU_VST3_PRESETS_DIR; without
        // that definition this test is not compiled.
        ASSERT_TRUE (juce::File (ZU_VST3_PRESETS_DIR).getChildFile (name).loadFileAsData (sdks)) << name;
        EXPECT_EQ (ours, sdks) << name;
    }
}
#endif
