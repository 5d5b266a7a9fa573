/*
 * Checks how the shared theme, help, true peak and scale settings are found, read, written and
 * moved on disk. Most tests put keys into a settings file through the helpers below, call the
 * family functions or a fresh ThemeState, then open the file again to see what was really stored.
 * The place of the files depends on the home folder and on XDG_CONFIG_HOME at the time of the
 * call, which is why tests that change the variable unset it again. The fixture clears the
 * settings before each test, so no test may count on what another one left.
 */
#include "family/state/Settings.h"
#include "family/audio/IoStage.h"
#include "family/state/ThemeState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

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

// ThemeState::options must lead to the same file as sharedSettingsOptions, or the theme would be
// kept apart from the other preferences.
TEST_F (Settings, LiveWhereLinuxKeepsSettings)
{
    EXPECT_EQ (sharedFile(), temporaryHome().getChildFile (".config/Fernhollow/Plugins.settings"));
    EXPECT_EQ (olderFile(), temporaryHome().getChildFile (".config/Vexa/Vexa.settings"));
    EXPECT_EQ (family::settingsFile (family::ThemeState::options ("Fernhollow", "Plugins")), sharedFile());

    const auto chosen = temporaryHome().getChildFile ("chosen config");
    // Only the absolute path is taken. A relative one is ignored and .config in the home is used
    // instead. The first entry spells out the pair type so that the later ones can be plain
    // braces.
    for (const auto& [value, folder] : { std::pair<juce::String, juce::File> (chosen.getFullPathName(), chosen),
                                         { "relative/config", temporaryHome().getChildFile (".config") },
                                         { "", temporaryHome().getChildFile (".config") } })
    {
        setenv ("XDG_CONFIG_HOME", value.toRawUTF8(), 1);
        // sharedFile works out its path again here, so a change of the variable must show at once,
        // without a restart.
        EXPECT_EQ (sharedFile(), folder.getChildFile ("Fernhollow/Plugins.settings")) << value;
    }
    // The variable belongs to the whole process and would otherwise reach the tests that run after
    // this one.
    unsetenv ("XDG_CONFIG_HOME");
}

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
    // Two ways to be blocked. In the first the config folder would have to lie below a plain file;
    // in the second the config folder exists, but a plain file has the name of the Fernhollow
    // folder inside it.
    for (const auto& [where, blocked] : { std::pair (blocker.getChildFile ("config"), blocker),
                                          std::pair (config, config.getChildFile ("Fernhollow")) })
    {
        clearSettings();
        writeSettingAt (formerSharedFile(), "Fernhollow", "Plugins", "darkMode", true);
        // The home in the first round, the config folder in the second, which has to exist before
        // the blocking file can be put into it.
        blocked.getParentDirectory().createDirectory();
        ASSERT_TRUE (blocked.replaceWithText ("in the way"));
        setenv ("XDG_CONFIG_HOME", where.getFullPathName().toRawUTF8(), 1);

        EXPECT_TRUE (family::ThemeState().isDark()) << where.getFullPathName();
        // The qualified name picks the family's own function, not the helper above, which would
        // write to the blocked place.
        family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
        // The fallback of 1.0 differs from the 1.5 just written, so a lost write cannot pass.
        EXPECT_EQ (family::readSetting (family::sharedSettingsOptions(), "scale", 1.0), 1.5) << where.getFullPathName();
        EXPECT_TRUE (formerSharedFile().existsAsFile());
        unsetenv ("XDG_CONFIG_HOME");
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
// switch is on for any whole number but zero, a scale is whatever number the text holds.
TEST_F (Settings, NumbersOfAnySizeReadSafely)
{
    // The switch and the scale read the same text differently: "1e-9999999999" starts with the
    // whole number 1, so it is on, yet as a scale it shrinks to 0.0. "-6442450944" is minus one
    // and a half times 2^32, so cut to 32 bits it would become -2147483648. The word "true" holds
    // no number and counts as off.
    const struct
    {
        const char* text;
        bool on;
        double scale;
    } cases[] = {
        { "-2147483648", true, -2147483648.0 },
        { "-6442450944", true, -6442450944.0 },
        { "38.2999e9923706055", true, std::numeric_limits<double>::infinity() },
        { "1e-9999999999", true, 0.0 },
        { "0", false, 0.0 },
        { "true", false, 0.0 },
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

TEST_F (Settings, UnreadableFileReadsAsEmptyAndIsReplacedOnWrite)
{
    // The bytes go in raw, past PropertiesFile, so the test makes the folder itself.
    sharedFile().getParentDirectory().createDirectory();
    // Well-formed XML apart from two bytes that are not UTF-8.
    const char bytes[] = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"darkMode\" val=\"1\"/>"
                         "<VALUE name=\"x\" val=\"\xff\xfe\"/></PROPERTIES>";
    // The size is reduced by one to leave out the zero that ends the literal.
    sharedFile().replaceWithData (bytes, sizeof (bytes) - 1);
    family::ThemeState theme;
    // The darkMode entry ahead of the bad bytes is fine by itself, but the file is refused as a
    // whole and the default applies.
    EXPECT_FALSE (theme.isDark());
    EXPECT_FALSE (family::truePeakPreferred());

    theme.toggle();
    const auto shared = openShared();
    EXPECT_TRUE (shared.getBoolValue ("darkMode", false));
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
