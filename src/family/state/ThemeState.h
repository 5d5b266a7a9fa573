#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace family
{
// The light/dark theme. A project that has chosen a theme keeps it in its saved state ("darkMode"
// on the state's root); until it has, the default from the shared settings decides.
//
// Hosts save and restore state on threads of their choosing while editors poll isDark() and the
// theme button toggles on the message thread, so the theme lives in atomics rather than in the
// parameter tree: every access is a plain load or store, with no lock for anyone.
class ThemeState
{
public:
    // Reads the default from the shared file, whose own default is the older single-product file.
    ThemeState();

    static juce::PropertiesFile::Options options (const juce::String& folderName, const juce::String& applicationName);

    bool isDark() const noexcept;

    // The theme switch: flips the project's theme and makes it the default of new instances.
    void toggle();

    // Takes the project's theme from a restored state, or forgets it when the state has none.
    void restoreFrom (const juce::ValueTree& state) noexcept;

    // Writes the project's theme into a state about to be saved, when the project has one.
    void saveTo (juce::ValueTree& state) const;

private:
    static constexpr int notChosen = -1;

    std::atomic<int> projectDark { notChosen }; // the project's choice: 0 light, 1 dark
    std::atomic<bool> defaultDark { false };    // the default for projects without one
};
} // namespace family
