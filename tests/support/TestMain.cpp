/*
 * Entry point of a test program whose tests share one throw-away home, made before the framework
 * starts and deleted after it has shut down.
 */
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace testing_support
{
juce::File temporaryHome()
{
    // The first call makes the folder and changes HOME; later calls return the same folder.
    static const juce::File home = makeTemporaryHome ("zu-home");
    return home;
}

void clearSettings()
{
    // The folder itself stays: its name is this process's alone only while it exists.
    for (const auto& entry : temporaryHome().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                             juce::File::FollowSymlinks::no))
        entry.deleteRecursively();
}
} // namespace testing_support

int main (int argc, char** argv)
{
    // Called for its side effect: HOME must point away before JUCE starts.
    testing_support::temporaryHome();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    testing_support::temporaryHome().deleteRecursively();
    return result;
}
