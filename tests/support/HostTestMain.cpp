#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// The hosted plug-in reads per-user settings: keep them in a temporary home.
int main (int argc, char** argv)
{
    const auto home = testing_support::makeTemporaryHome ("zu-host-home");
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
