#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

// The benchmarks' main for those that touch the shared settings: the framework running, and HOME
// a temporary folder, so that the user's own settings are never read or written.
inline int runBenchmarksInTemporaryHome (int argc, char** argv, const char* homePrefix)
{
    const auto home = juce::File::createTempFile (homePrefix);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return result;
}
