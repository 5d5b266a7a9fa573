#include "FuzzSupport.h"

#include "support/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

juce::File fuzzHome()
{
    // Never destroyed, so the exit handler that removes the folder can still use it.
    static const juce::File* home = []
    {
        auto* dir = new juce::File (testing_support::makeTemporaryHome ("zu-fuzz-home"));
        std::atexit ([] { fuzzHome().deleteRecursively(); });
        return dir;
    }();
    return *home;
}

void startFuzzing()
{
    fuzzHome();
    // Kept for the life of the process: libFuzzer leaves through exit(), where tearing the
    // framework down would race its own shutdown list.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    (void) framework;
}
