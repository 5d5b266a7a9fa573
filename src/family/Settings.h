#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Per-user preferences shared by every instance and every plug-in of the family. The file is
// opened afresh for every read and write, so each read sees what any instance saved last.

// The light/dark theme: the state tree's "darkMode" property travels with the project; until
// it is set, the fallback read from the shared settings decides.
class ThemeState
{
public:
    // Reads the fallback from the shared file, whose default is the older single-product file.
    explicit ThemeState (juce::ValueTree& stateTree);

    static juce::PropertiesFile::Options options (const juce::String& folderName,
                                                  const juce::String& applicationName);

    bool isDark() const;

    // The theme switch: flips the project's theme and makes it the default of new instances.
    void toggle();

    juce::ValueTree& state;
    bool dark = false;
};

namespace family
{
juce::PropertiesFile::Options helpSettingsOptions();
juce::PropertiesFile::Options meterSettingsOptions();

// Whether pop-up help is on; re-reads the file at most every 500 ms.
bool helpOn();

// The help button: flips pop-up help for every instance.
void toggleHelp();

// Whether the level meters should show true peak.
bool truePeakPreferred();
} // namespace family
