/*
 * Checks how the theme, true-peak and help preferences travel between settings files and the code
 * that uses them. Each test starts from cleared settings, writes the files it needs through
 * juce::PropertiesFile, then asks a processor or the family functions and, where something was
 * switched, reads the file back. A file that a processor must take its theme from is written
 * before that processor is built.
 */
#include "PluginProcessor.h"
#include "family/Settings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// The ASSERT returns from this helper only, so after a failed save the calling test still runs on,
// with the failure recorded.
void writeSetting (const juce::String& folder, const juce::String& app, const juce::String& key, const juce::var& value)
{
    juce::PropertiesFile file (ThemeState::options (folder, app));
    file.setValue (key, value);
    ASSERT_TRUE (file.saveIfNeeded());
}

juce::File sharedFile() { return ThemeState::options ("Fernhollow", "Plugins").getDefaultFile(); }
juce::File olderFile() { return ThemeState::options ("Vexa", "Vexa").getDefaultFile(); }

class Settings : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }
};
} // namespace

TEST_F (Settings, LiveInTheUsersHomeFolder)
{
    EXPECT_EQ (sharedFile(), temporaryHome().getChildFile ("Fernhollow/Plugins.settings"));
    EXPECT_EQ (olderFile(), temporaryHome().getChildFile ("Vexa/Vexa.settings"));
}

TEST_F (Settings, WithoutAFileEverythingHasItsDefault)
{
    EchoAudioProcessor p;
    EXPECT_FALSE (p.ioDark());
    EXPECT_FALSE (family::truePeakPreferred());
    // Asking for preferences must not create a file.
    EXPECT_FALSE (sharedFile().exists());
    EXPECT_FALSE (olderFile().exists());
}

TEST_F (Settings, OlderFileGivesDarkUntilTheSharedFileSaysOtherwise)
{
    writeSetting ("Vexa", "Vexa", "darkMode", true);
    const auto olderBefore = olderFile().loadFileAsString();

    EchoAudioProcessor p;
    EXPECT_TRUE (p.ioDark());

    p.theme.toggle();
    EXPECT_FALSE (p.ioDark());
    // The older file is a fallback that is read but not written. After the switch the shared file
    // holds an explicit false, which has to win over the older true for the next processor too.
    EXPECT_EQ (olderFile().loadFileAsString(), olderBefore);
    juce::PropertiesFile shared (ThemeState::options ("Fernhollow", "Plugins"));
    ASSERT_TRUE (shared.containsKey ("darkMode"));
    EXPECT_FALSE (shared.getBoolValue ("darkMode", true));

    EchoAudioProcessor next;
    EXPECT_FALSE (next.ioDark());
}

TEST_F (Settings, KeyNamesAreCaseSensitive)
{
    writeSetting ("Fernhollow", "Plugins", "DarkMode", true);
    writeSetting ("Fernhollow", "Plugins", "TRUEPEAK", true);
    EchoAudioProcessor p;
    EXPECT_FALSE (p.ioDark());
    EXPECT_FALSE (family::truePeakPreferred());

    // Seen by the very next call, with no wait as there is for help.
    writeSetting ("Fernhollow", "Plugins", "truePeak", true);
    EXPECT_TRUE (family::truePeakPreferred());
}

TEST_F (Settings, UnreadableFileReadsAsEmptyAndIsReplacedOnWrite)
{
    sharedFile().getParentDirectory().createDirectory();
    // Well-formed XML apart from two bytes that are not UTF-8.
    const char bytes[] = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"darkMode\" val=\"1\"/>"
                         "<VALUE name=\"x\" val=\"\xff\xfe\"/></PROPERTIES>";
    // The size less one leaves out the string's closing null.
    sharedFile().replaceWithData (bytes, sizeof (bytes) - 1);
    EchoAudioProcessor p;
    EXPECT_FALSE (p.ioDark());
    EXPECT_FALSE (family::truePeakPreferred());

    p.theme.toggle();
    // Opened afresh, so the value comes from the disk: the switch from light to dark must have
    // replaced the unreadable file with a readable one.
    juce::PropertiesFile shared (ThemeState::options ("Fernhollow", "Plugins"));
    EXPECT_TRUE (shared.getBoolValue ("darkMode", false));
}

TEST_F (Settings, PreparationTakesTheTruePeakPreference)
{
    writeSetting ("Fernhollow", "Plugins", "truePeak", true);
    EchoAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (p.io.truePeakMode.load());
}

TEST_F (Settings, TwoHelpSwitchesWithinHalfASecondEndWhereTheyStarted)
{
    const bool before = family::helpOn();
    // Both switches fall inside the half second for which helpOn keeps its answer, so a switch has
    // to renew that answer as well as the file.
    family::toggleHelp();
    EXPECT_EQ (family::helpOn(), ! before);
    family::toggleHelp();
    EXPECT_EQ (family::helpOn(), before);

    juce::PropertiesFile shared (family::helpSettingsOptions());
    // The default is the opposite of what is expected, so a missing key fails.
    EXPECT_EQ (shared.getBoolValue ("help", ! before), before);
}

TEST_F (Settings, HelpIsReadThroughAHalfSecondCache)
{
    // Just over the cache's half second, so an answer kept from an earlier test has run out and
    // the next line reads afresh.
    juce::Thread::sleep (510);
    EXPECT_TRUE (family::helpOn()); // no file: help on
    writeSetting ("Fernhollow", "Plugins", "help", false);
    // Still the answer of the read above; the write and this call have to fit into its half
    // second.
    EXPECT_TRUE (family::helpOn());
    juce::Thread::sleep (510);
    EXPECT_FALSE (family::helpOn());
}
