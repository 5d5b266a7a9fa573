#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support
{
juce::File temporaryHome()
{
    static const juce::File home = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("zu-home", "", false);
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    return home;
}

void clearSettings()
{
    temporaryHome().deleteRecursively();
    temporaryHome().createDirectory();
}
} // namespace testing_support

int main (int argc, char** argv)
{
    testing_support::temporaryHome();
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    testing_support::temporaryHome().deleteRecursively();
    return result;
}
