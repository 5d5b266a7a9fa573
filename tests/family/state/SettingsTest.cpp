#include "family/state/Settings.h"
#include "family/audio/IoStage.h"
#include "family/state/ThemeState.h"
#include "family/state/WholeFile.h"
#include "support/PosixFiles.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace testing_support;

namespace
{
// Writes one key into the file at `place`, as a version of any age would.
void writeSettingAt (const juce::File& place, const juce::String& folder, const juce::String& app,
                     const juce::String& key, const juce::var& value)
{
    // Opening the file loads the keys it already holds, so several calls in a row build up one
    // file instead of replacing it.
    juce::PropertiesFile file (place, family::settingsOptions (folder, app));
    file.setValue (key, value);
    // A failed ASSERT returns from this helper alone. The calling test is marked as failed but
    // goes on.
    ASSERT_TRUE (file.saveIfNeeded());
}

// Writes to the place that is current at the time of the call, straight into the file and past
// family::writeSetting and anything the family code has cached.
void writeSetting (const juce::String& folder, const juce::String& app, const juce::String& key, const juce::var& value)
{
    writeSettingAt (family::settingsFile (family::settingsOptions (folder, app)), folder, app, key, value);
}

juce::File sharedFile() { return family::settingsFile (family::sharedSettingsOptions()); }
juce::File olderFile() { return family::settingsFile (family::olderSettingsOptions()); }

// Loads the file from disk anew at each call, so the expectations see what was saved and not a
// value still in memory. The braces build the result in place, because a PropertiesFile cannot be
// copied.
juce::PropertiesFile openShared() { return { sharedFile(), family::sharedSettingsOptions() }; }

class Settings : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }
};
} // namespace

TEST_F (Settings, LiveWhereLinuxKeepsSettings)
{
    EXPECT_EQ (sharedFile(), temporaryHome().getChildFile (".config/Fernhollow/Plugins.settings"));
    EXPECT_EQ (olderFile(), temporaryHome().getChildFile (".config/Vexa/Vexa.settings"));
    EXPECT_EQ (family::settingsFile (family::ThemeState::options ("Fernhollow", "Plugins")), sharedFile());

    const auto chosen = temporaryHome().getChildFile ("chosen config");
    for (const auto& [value, folder] : { std::pair<juce::String, juce::File> (chosen.getFullPathName(), chosen),
                                         { "relative/config", temporaryHome().getChildFile (".config") },
                                         { "", temporaryHome().getChildFile (".config") } })
    {
        testing_support::setVariable ("XDG_CONFIG_HOME", value.toRawUTF8());
        EXPECT_EQ (sharedFile(), folder.getChildFile ("Fernhollow/Plugins.settings")) << value;
    }
    testing_support::unsetVariable ("XDG_CONFIG_HOME");
}

#if JUCE_WINDOWS
// On Windows in the user's application-data folder, with the framework's folder and file names;
// a process given folders of its own (as every test process is) has them there instead.
TEST_F (Settings, LiveInTheUsersApplicationDataOnWindows)
{
    const auto roaming = temporaryHome().getChildFile ("AppData").getChildFile ("Roaming");
    EXPECT_EQ (sharedFile(), roaming.getChildFile ("Fernhollow").getChildFile ("Plugins.settings"));
    EXPECT_EQ (olderFile(), roaming.getChildFile ("Vexa").getChildFile ("Vexa.settings"));
    family::writeSetting (family::sharedSettingsOptions(), "help", false);
    EXPECT_TRUE (sharedFile().existsAsFile());

    // Only an absolute folder stands in for the user's: the system's own otherwise (only looked at).
    const auto system = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    for (const char* value : { "relative\\folders", "" })
    {
        testing_support::setVariable ("ZU_USER_FOLDERS", value);
        EXPECT_EQ (sharedFile(), system.getChildFile ("Fernhollow").getChildFile ("Plugins.settings")) << value;
    }
    testing_support::setVariable ("ZU_USER_FOLDERS", temporaryHome().getFullPathName().toRawUTF8());
}
#endif

namespace
{
// Where versions before kept their files: a folder in the home.
juce::File formerSharedFile() { return temporaryHome().getChildFile ("Fernhollow/Plugins.settings"); }
juce::File formerOlderFile() { return temporaryHome().getChildFile ("Vexa/Vexa.settings"); }
} // namespace

TEST_F (Settings, TheSharedFileAtTheFormerPlaceMovesOverOnceWithEverythingInIt)
{
    writeSettingAt (formerSharedFile(), "Fernhollow", "Plugins", "darkMode", true);
    writeSettingAt (formerSharedFile(), "Fernhollow", "Plugins", "fromAnotherPlugin", "kept");

    // Using the theme is enough to bring the move about; the test calls nothing else for it.
    family::ThemeState theme;
    EXPECT_TRUE (theme.isDark());
    EXPECT_FALSE (formerSharedFile().exists());
    EXPECT_FALSE (formerSharedFile().getParentDirectory().exists()) << "the emptied folder stays in the home";
    // A key the theme knows nothing of must come along, since the whole file moves and not just
    // the keys that are read.
    EXPECT_EQ (openShared().getValue ("fromAnotherPlugin"), "kept");

    // A file that turns up at the former place later is left alone: the moved one is the user's.
    writeSettingAt (formerSharedFile(), "Fernhollow", "Plugins", "darkMode", false);
    // The two files now disagree: true at the new place, false at the former one. Dark shows that
    // the new place wins.
    EXPECT_TRUE (family::ThemeState().isDark());
    EXPECT_TRUE (formerSharedFile().existsAsFile());
}

TEST_F (Settings, TheOlderProductsFileIsReadFromEitherPlaceAndNeverMoved)
{
    writeSettingAt (formerOlderFile(), "Vexa", "Vexa", "darkMode", true);
    EXPECT_TRUE (family::ThemeState().isDark());
    EXPECT_TRUE (formerOlderFile().existsAsFile());

    // Without this the file at the former place would still be there and could answer for the one
    // written next.
    clearSettings();
    writeSetting ("Vexa", "Vexa", "darkMode", true);
    EXPECT_TRUE (olderFile().isAChildOf (temporaryHome().getChildFile (".config")));
    EXPECT_TRUE (family::ThemeState().isDark());
}

// A settings folder that cannot be made: the file stays where it is and is used there, so every
// preference keeps its value and a new one is saved. (A file where a folder should be stops
// even root, as a read-only folder would stop a user.)
TEST_F (Settings, AFormerFileThatCannotMoveIsUsedWhereItIs)
{
    const auto blocker = temporaryHome().getChildFile ("a file");
    const auto config = temporaryHome().getChildFile ("config");
    for (const auto& [where, blocked] : { std::pair (blocker.getChildFile ("config"), blocker),
                                          std::pair (config, config.getChildFile ("Fernhollow")) })
    {
        clearSettings();
        writeSettingAt (formerSharedFile(), "Fernhollow", "Plugins", "darkMode", true);
        blocked.getParentDirectory().createDirectory();
        ASSERT_TRUE (blocked.replaceWithText ("in the way"));
        testing_support::setVariable ("XDG_CONFIG_HOME", where.getFullPathName().toRawUTF8());

        EXPECT_TRUE (family::ThemeState().isDark()) << where.getFullPathName();
        family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
        EXPECT_EQ (family::readSetting (family::sharedSettingsOptions(), "scale", 1.0), 1.5) << where.getFullPathName();
        EXPECT_TRUE (formerSharedFile().existsAsFile());
        testing_support::unsetVariable ("XDG_CONFIG_HOME");
    }
}

TEST_F (Settings, WithoutAFileEverythingHasItsDefault)
{
    family::ThemeState theme;
    EXPECT_FALSE (theme.isDark());
    EXPECT_FALSE (family::truePeakPreferred());
    EXPECT_EQ (family::readSetting (family::sharedSettingsOptions(), "scale", 1.0), 1.0);
    // Looking up preferences must leave no files behind; a file appears with the first write.
    EXPECT_FALSE (sharedFile().exists());
    EXPECT_FALSE (olderFile().exists());
}

TEST_F (Settings, OlderFileGivesDarkUntilTheSharedFileSaysOtherwise)
{
    writeSetting ("Vexa", "Vexa", "darkMode", true);
    // Kept as text, so that any rewrite that alters the older file shows up, not just a changed
    // darkMode.
    const auto olderBefore = olderFile().loadFileAsString();

    family::ThemeState theme;
    EXPECT_TRUE (theme.isDark());

    // The start value, dark, comes from the older file, so the toggle gives light and has to store
    // it in the shared file.
    theme.toggle();
    EXPECT_FALSE (theme.isDark());
    EXPECT_EQ (olderFile().loadFileAsString(), olderBefore);
    const auto shared = openShared();
    // The false must be there as a key. If it were merely absent, the older file would be asked
    // again and the next start would be dark.
    ASSERT_TRUE (shared.containsKey ("darkMode"));
    EXPECT_FALSE (shared.getBoolValue ("darkMode", true));

    family::ThemeState next;
    EXPECT_FALSE (next.isDark());
}

// Each fallback passed to the reads below is the opposite of the expected value, or 1.0 against
// 1.75, so a key that got lost fails the test instead of passing by its default.
TEST_F (Settings, AWriteChangesOnlyItsOwnKey)
{
    writeSetting ("Fernhollow", "Plugins", "help", false);
    writeSetting ("Fernhollow", "Plugins", "truePeak", true);
    writeSetting ("Fernhollow", "Plugins", "scale", 1.75);
    writeSetting ("Fernhollow", "Plugins", "fromAnotherPlugin", "kept");

    family::ThemeState theme;
    theme.toggle();

    const auto shared = openShared();
    EXPECT_TRUE (shared.getBoolValue ("darkMode", false));
    EXPECT_FALSE (shared.getBoolValue ("help", true));
    EXPECT_TRUE (shared.getBoolValue ("truePeak", false));
    EXPECT_EQ (shared.getDoubleValue ("scale", 1.0), 1.75);
    EXPECT_EQ (shared.getValue ("fromAnotherPlugin"), "kept");
}

TEST_F (Settings, KeyNamesAreCaseSensitive)
{
    writeSetting ("Fernhollow", "Plugins", "DarkMode", true);
    writeSetting ("Fernhollow", "Plugins", "TRUEPEAK", true);
    family::ThemeState theme;
    EXPECT_FALSE (theme.isDark());
    EXPECT_FALSE (family::truePeakPreferred());

    // The right spelling is found even with TRUEPEAK beside it in the same file.
    writeSetting ("Fernhollow", "Plugins", "truePeak", true);
    EXPECT_TRUE (family::truePeakPreferred());
}

// Whole numbers whose negation overflows an int, and exponents far past one, read safely: a
// switch is on for any whole number but zero, a scale is whatever finite number the text starts
// with, and its default where there is none.
TEST_F (Settings, NumbersOfAnySizeReadSafely)
{
    const struct
    {
        const char* text;
        bool on;
        double scale;
    } cases[] = {
        { "-2147483648", true, -2147483648.0 },
        { "-6442450944", true, -6442450944.0 },
        { "38.2999e9923706055", true, 1.0 },
        { "1e-9999999999", true, 0.0 },
        { "0", false, 0.0 },
        { "true", false, 1.0 },
        { "nan", false, 1.0 },
    };
    for (const auto& c : cases)
    {
        for (const char* key : { "darkMode", "truePeak", "scale" })
            writeSetting ("Fernhollow", "Plugins", key, juce::String (c.text));
        family::ThemeState theme;
        EXPECT_EQ (theme.isDark(), c.on) << c.text;
        EXPECT_EQ (family::truePeakPreferred(), c.on) << c.text;
        EXPECT_EQ (family::readSetting (family::sharedSettingsOptions(), "scale", 1.0), c.scale) << c.text;
    }
}

// A file damaged near its end gives the keys before the damage; the next save sets the damaged
// file aside whole, under a name of its own, and writes those keys with the new one.
TEST_F (Settings, ADamagedFileGivesWhatCanBeReadAndIsSetAsideWhole)
{
    sharedFile().getParentDirectory().createDirectory();
    // Well-formed XML apart from two bytes that are not UTF-8, in the last key.
    const char bytes[] = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"darkMode\" val=\"1\"/>"
                         "<VALUE name=\"x\" val=\"\xff\xfe\"/></PROPERTIES>";
    sharedFile().replaceWithData (bytes, sizeof (bytes) - 1);
    family::ThemeState theme;
    EXPECT_TRUE (theme.isDark());
    EXPECT_TRUE (family::lastSettingsProblem().contains ("is damaged")) << family::lastSettingsProblem();

    theme.toggle();
    EXPECT_FALSE (openShared().getBoolValue ("darkMode", true));
    juce::MemoryBlock aside;
    ASSERT_TRUE (sharedFile().getSiblingFile ("Plugins.settings.damaged").loadFileAsData (aside));
    EXPECT_EQ (aside, juce::MemoryBlock (bytes, sizeof (bytes) - 1));

    // A second damaged file goes beside the first, which stays.
    sharedFile().replaceWithText ("<PROPERTIES><VALUE name=\"help\" val=\"0\"/><VALUE name=\"sc");
    EXPECT_FALSE (family::helpOn (juce::Time::getMillisecondCounter() + 200000));
    family::writeSetting (family::sharedSettingsOptions(), "scale", 1.25);
    EXPECT_TRUE (sharedFile().getSiblingFile ("Plugins.settings.damaged-2").existsAsFile());
    EXPECT_EQ (sharedFile().getSiblingFile ("Plugins.settings.damaged").getSize(), (juce::int64) sizeof (bytes) - 1);
    EXPECT_FALSE (openShared().getBoolValue ("help", true));
    EXPECT_EQ (openShared().getDoubleValue ("scale", 1.0), 1.25);

    // An empty file holds nothing to keep: it is written over, with nothing set aside.
    clearSettings();
    sharedFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (sharedFile().create().wasOk());
    family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
    EXPECT_EQ (openShared().getDoubleValue ("scale", 1.0), 1.5);
    EXPECT_EQ (sharedFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (Settings, PreparationTakesTheTruePeakPreference)
{
    family::IoStage stage;
    stage.prepare (48000.0);
    EXPECT_FALSE (stage.truePeakMode());
    writeSetting ("Fernhollow", "Plugins", "truePeak", true);
    // The same stage is prepared twice, so the preference has to be read at each prepare and not
    // just when the stage is made.
    stage.prepare (48000.0);
    EXPECT_TRUE (stage.truePeakMode());
}

// Both toggles fall within the life of the cached help value. Each must work from the latest state
// and renew it, or the second would repeat the first.
TEST_F (Settings, TwoHelpSwitchesWithinHalfASecondEndWhereTheyStarted)
{
    const bool before = family::helpOn();
    family::toggleHelp();
    EXPECT_EQ (family::helpOn(), ! before);
    family::toggleHelp();
    EXPECT_EQ (family::helpOn(), before);

    const auto shared = openShared();
    EXPECT_EQ (shared.getBoolValue ("help", ! before), before);
}

TEST_F (Settings, HelpIsReadThroughAHalfSecondCache)
{
    // Times ahead of the clock, so that whatever read the file before is long past.
    const auto start = juce::Time::getMillisecondCounter() + 100000;
    EXPECT_TRUE (family::helpOn (start)); // no file: help on
    writeSetting ("Fernhollow", "Plugins", "help", false);
    // The write went past the cache, so a value 500 ms old still answers. At 501 ms it is too old
    // and the file is read again.
    EXPECT_TRUE (family::helpOn (start + 500));
    EXPECT_FALSE (family::helpOn (start + 501));
}

// The project's own theme travels in its state and wins over the shared default; a state that
// holds none gives the choice back to the default.
TEST_F (Settings, ProjectThemeTravelsInTheStateAndWinsOverTheDefault)
{
    writeSetting ("Fernhollow", "Plugins", "darkMode", true);
    family::ThemeState theme;
    juce::ValueTree state ("STATE");
    theme.saveTo (state);
    // The dark theme comes from the shared default here. Saving it would tie the project to a
    // choice it never made.
    EXPECT_FALSE (state.hasProperty ("darkMode"));

    juce::ValueTree light ("STATE");
    light.setProperty ("darkMode", false, nullptr);
    theme.restoreFrom (light);
    EXPECT_FALSE (theme.isDark());
    theme.saveTo (state);
    EXPECT_EQ (state.getProperty ("darkMode"), juce::var (false));

    theme.restoreFrom (juce::ValueTree ("STATE"));
    EXPECT_TRUE (theme.isDark());
    // The state still holds the false from the save before, so saveTo has to remove the property,
    // not merely refrain from setting it.
    theme.saveTo (state);
    EXPECT_FALSE (state.hasProperty ("darkMode"));
}

namespace
{
// What is at a path, as lstat and a read see it: what a test compares to show that nothing
// changed it.
struct PathState
{
    bool isLink = false;
    juce::String linkTarget;
    unsigned mode = 0;
    juce::int64 size = -1;
    juce::MemoryBlock bytes;

    static PathState of (const juce::File& file)
    {
        PathState state;
        struct stat status
        {};
        state.isLink = file.isSymbolicLink();
        state.linkTarget = state.isLink ? file.getNativeLinkedTarget() : juce::String();
        if (::lstat (file.getFullPathName().toRawUTF8(), &status) == 0)
            state.mode = (unsigned) status.st_mode, state.size = (juce::int64) status.st_size;
        // The bytes of a regular file of a reasonable size, as root or not.
        if (S_ISREG (status.st_mode) && status.st_size < (1 << 24))
            if (const auto read = family::readWholeFile (file, 1 << 24); read.wasRead())
                state.bytes = read.bytes;
        return state;
    }

    bool operator== (const PathState& o) const
    {
        // The framework's comparison hands memcmp a null pointer for two empty blocks.
        const bool sameBytes = bytes.getSize() == o.bytes.getSize()
            && (bytes.isEmpty() || std::memcmp (bytes.getData(), o.bytes.getData(), bytes.getSize()) == 0);
        return isLink == o.isLink && linkTarget == o.linkTarget && mode == o.mode && size == o.size && sameBytes;
    }
};

juce::String propertiesWith (const juce::StringPairArray& keys)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < keys.size(); ++i)
        text << "  <VALUE name=\"" << keys.getAllKeys()[i] << "\" val=\"" << keys.getAllValues()[i] << "\"/>\n";
    return text + "</PROPERTIES>\n";
}

juce::String darkFile()
{
    juce::StringPairArray keys;
    keys.set ("darkMode", "1");
    keys.set ("help", "0");
    keys.set ("fromAnotherPlugin", "kept");
    return propertiesWith (keys);
}

juce::String manyKeys (int count)
{
    // A stream, not a string that grows: that would copy it all again for every key.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < count; ++i)
        text << "  <VALUE name=\"otherPlugin" << i << "\" val=\"" << i << "\"/>\n";
    text << "  <VALUE name=\"darkMode\" val=\"1\"/>\n</PROPERTIES>\n";
    return text.toString();
}

// One key's value, read as plainly as can be (the framework's own reader takes a time that grows
// with the square of the number of keys).
// The file's XML, when it is a plain file of a reasonable size (the framework's own reader would
// read a link to /dev/zero until memory runs out).
std::unique_ptr<juce::XmlElement> xmlIn (const juce::File& file)
{
    const auto read = family::readWholeFile (file, 1 << 24);
    return read.wasRead() ? juce::parseXML (read.bytes.toString()) : nullptr;
}

juce::String valueInFile (const juce::File& file, const juce::String& key)
{
    juce::String found;
    if (const auto xml = xmlIn (file))
        for (const auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                found = e->getStringAttribute ("val");
    return found;
}

int valuesIn (const juce::File& file)
{
    const auto xml = xmlIn (file);
    return xml == nullptr ? -1 : xml->getNumChildElements();
}

bool isRoot() { return ::geteuid() == 0; }

enum class After
{
    unchanged, // the path is exactly as it was: nothing replaced, emptied or made writable
    saved,     // the file holds the new value and every key it had
    setAside   // the damaged file is kept whole beside a new one with what could be read
};
} // namespace

// Whatever is at the settings path, the plug-in's settings read and write without a crash or a
// hang, nothing the user had is lost, and what is refused is said in one line. Mode 000 does not
// stop root from reading, but no write permission at all marks the file read-only for root too.
TEST_F (Settings, WhateverIsAtThePathNothingHangsAndNothingIsLost)
{
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        bool dark;           // what the theme reads
        const char* problem; // in the line told, where something is refused
        After after;
    } cases[] = {
        { "a link to /dev/zero",
          [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }, false,
          "it is not a regular file", After::unchanged },
        { "a link to a file",
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.getSiblingFile ("real.settings").replaceWithText (darkFile()));
              ASSERT_EQ (::symlink ("real.settings", f.getFullPathName().toRawUTF8()), 0);
          },
          true, "", After::saved },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
          false, "it is not a regular file", After::unchanged },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); }, false,
          "it is not a regular file", After::unchanged },
        { "an unreadable file",
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.replaceWithText (darkFile()));
              ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0), 0);
          },
          isRoot(), isRoot() ? "it is read-only" : "it cannot be read", After::unchanged },
        { "a read-only file",
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.replaceWithText (darkFile()));
              ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0444), 0);
          },
          true, "it is read-only", After::unchanged },
        { "a cut file",
          [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText (darkFile().dropLastCharacters (30))); }, true,
          "is damaged", After::setAside },
        { "a file of 5 GB",
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.replaceWithText (darkFile()));
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) 5 << 30), 0); // sparse
          },
          false, "it is too large", After::unchanged },
        { "20,000 keys of other plug-ins",
          [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText (manyKeys (20000))); }, true, "", After::saved },
    };
    for (const auto& c : cases)
    {
        // Each case in a folder of its own: what one leaves unsaved for this run is not the next one's.
        const auto config = temporaryHome().getChildFile ("odd config").getChildFile (c.what);
        ASSERT_TRUE (config.getChildFile ("Fernhollow").createDirectory().wasOk());
        testing_support::setVariable ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
        const auto place = sharedFile();
        c.make (place);
        const auto before = PathState::of (place);
        const auto keysBefore = valuesIn (family::throughLinks (place));

        const auto dark = testing_support::withinTimeLimit (c.what,
                                                            []
                                                            {
                                                                family::ThemeState theme;
                                                                const bool wasDark = theme.isDark();
                                                                theme.toggle();
                                                                return wasDark;
                                                            });
        EXPECT_EQ (dark, c.dark) << c.what;
        if (juce::String (c.problem).isEmpty())
        {
            EXPECT_FALSE (family::lastSettingsProblem().contains (place.getFullPathName())) << c.what;
        }
        else
        {
            EXPECT_TRUE (family::lastSettingsProblem().contains (place.getFullPathName())) << c.what;
            EXPECT_TRUE (family::lastSettingsProblem().contains (c.problem))
                << c.what << ": " << family::lastSettingsProblem();
            EXPECT_FALSE (family::lastSettingsProblem().containsChar ('\n')) << c.what;
        }
        // The change holds for this run, saved or not.
        EXPECT_EQ (testing_support::withinTimeLimit (c.what, [] { return family::ThemeState().isDark(); }), ! c.dark)
            << c.what;

        switch (c.after)
        {
            case After::unchanged:
                EXPECT_TRUE (PathState::of (place) == before) << c.what;
                break;
            case After::saved:
                EXPECT_EQ (PathState::of (place).isLink, before.isLink) << c.what;
                EXPECT_EQ (valuesIn (family::throughLinks (place)), keysBefore) << c.what;
                EXPECT_EQ (valueInFile (place, "darkMode"), "0") << c.what;
                break;
            case After::setAside:
                EXPECT_EQ (PathState::of (place.getSiblingFile ("Plugins.settings.damaged")).bytes, before.bytes)
                    << c.what;
                EXPECT_EQ (valueInFile (place, "help"), "0") << c.what;
                EXPECT_EQ (valueInFile (place, "darkMode"), "0") << c.what;
                break;
        }
        // So that the home can be removed (only what the case made, never what a link leads out to).
        if (const auto made = family::throughLinks (place); made.isAChildOf (config) && ! made.isDirectory())
            ::chmod (made.getFullPathName().toRawUTF8(), 0644);
    }
    testing_support::unsetVariable ("XDG_CONFIG_HOME");
}

// A disk that fills up: the save fails, the file keeps every key, the change lasts for this run
// and is saved with the next write that fits.
TEST_F (Settings, AFullDiskLosesNothing)
{
    writeSetting ("Fernhollow", "Plugins", "fromAnotherPlugin", "kept");
    writeSetting ("Fernhollow", "Plugins", "help", false);
    const auto before = PathState::of (sharedFile());
    {
        const family::ScopedFullDisk full (40);
        family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
        EXPECT_TRUE (PathState::of (sharedFile()) == before);
        EXPECT_TRUE (family::lastSettingsProblem().contains ("the disk is full")) << family::lastSettingsProblem();
        EXPECT_EQ (family::readSetting (family::sharedSettingsOptions(), "scale", 1.0), 1.5);
    }
    EXPECT_EQ (sharedFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    family::writeSetting (family::sharedSettingsOptions(), "truePeak", true);
    const auto shared = openShared();
    EXPECT_EQ (shared.getValue ("scale"), "1.5");
    EXPECT_EQ (shared.getValue ("fromAnotherPlugin"), "kept");
    EXPECT_TRUE (shared.getBoolValue ("truePeak", false));
}

// The same on a real file system that is full: a tmpfs of its own, in a child process.
TEST_F (Settings, AFullFileSystemLosesNothing)
{
    const auto config = temporaryHome().getChildFile ("small config");
    ASSERT_TRUE (config.createDirectory().wasOk());
    testing_support::setVariable ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    const auto failures = testing_support::onSmallDisk (
        config, 64,
        []
        {
            std::vector<std::string> wrong;
            const auto check = [&wrong] (bool ok, const char* what)
            {
                if (! ok)
                    wrong.push_back (what);
            };
            family::writeSetting (family::sharedSettingsOptions(), "fromAnotherPlugin", "kept");
            family::writeSetting (family::sharedSettingsOptions(), "help", false);
            const auto before = PathState::of (sharedFile());
            check (before.size > 0, "the settings were written before the disk filled");
            testing_support::fillDisk (sharedFile().getParentDirectory().getParentDirectory());
            family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
            check (PathState::of (sharedFile()) == before, "the settings file is as it was");
            check (family::lastSettingsProblem().contains ("the disk is full"), "the line says the disk is full");
            check (family::readSetting (family::sharedSettingsOptions(), "scale", 1.0) == 1.5,
                   "the scale lasts for the run");
            check (sharedFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*")
                       == 1,
                   "nothing is left beside the file");
            return wrong;
        });
    testing_support::unsetVariable ("XDG_CONFIG_HOME");
    if (! failures.has_value())
        GTEST_SKIP() << "this machine lets no process mount a file system of its own";
    for (const auto& f : *failures)
        ADD_FAILURE() << f;
}
