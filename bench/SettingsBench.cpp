// Cost of reading and writing the family's shared settings file as it grows with the keys of
// other plug-ins: one key read, one key written, and (for comparison) the framework's own
// properties reader, which the settings were read with before, loading the same file.
#include "family/state/Settings.h"

#include "InTemporaryHome.h"

#include <benchmark/benchmark.h>

namespace
{
// The shared file with `count` keys of other plug-ins and the theme's at the end.
void writeSharedFile (int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < count; ++i)
        text << "  <VALUE name=\"otherPlugin" << i << "\" val=\"" << i << "\"/>\n";
    text << "  <VALUE name=\"darkMode\" val=\"1\"/>\n</PROPERTIES>\n";
    const auto file = family::settingsFile (family::sharedSettingsOptions());
    file.getParentDirectory().createDirectory();
    file.replaceWithData (text.getData(), text.getDataSize());
}

void readOneKey (benchmark::State& state)
{
    writeSharedFile ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (family::readSetting (family::sharedSettingsOptions(), "darkMode", false));
}

void writeOneKey (benchmark::State& state)
{
    writeSharedFile ((int) state.range (0));
    bool dark = false;
    for (auto _ : state)
        family::writeSetting (family::sharedSettingsOptions(), "darkMode", dark = ! dark);
}

void frameworkReader (benchmark::State& state)
{
    writeSharedFile ((int) state.range (0));
    const auto file = family::settingsFile (family::sharedSettingsOptions());
    for (auto _ : state)
    {
        juce::PropertiesFile properties (file, family::sharedSettingsOptions());
        benchmark::DoNotOptimize (properties.getBoolValue ("darkMode", false));
    }
}

// From a few plug-ins' keys to a family file shared over years; the framework's own reader is too
// slow for the largest.
void keyCounts (benchmark::internal::Benchmark* b)
{
    b->Arg (100)->Arg (2000)->Arg (20000)->Arg (80000)->ArgName ("keys");
}
void keyCountsForTheFramework (benchmark::internal::Benchmark* b)
{
    b->Arg (100)->Arg (2000)->Arg (20000)->ArgName ("keys");
}
} // namespace

BENCHMARK (readOneKey)->Name ("settings/read")->Apply (keyCounts)->Unit (benchmark::kMillisecond);
BENCHMARK (writeOneKey)->Name ("settings/write")->Apply (keyCounts)->Unit (benchmark::kMillisecond);
BENCHMARK (frameworkReader)
    ->Name ("settings/frameworkReader")
    ->Apply (keyCountsForTheFramework)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return runBenchmarksInTemporaryHome (argc, argv, "zu-settings-bench-home"); }
