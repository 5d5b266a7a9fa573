/*
 * Resolves the theme from two atomics: the project's own choice, and a default read from the
 * settings files at construction. Restoring and saving a state touch only the project's choice,
 * while toggle sets both and writes the shared file.
 */
#include "family/state/ThemeState.h"

#include "family/state/NumberText.h"
#include "family/state/Settings.h"

namespace family
{
namespace
{
const juce::Identifier darkModeKey { "darkMode" };
} // namespace

ThemeState::ThemeState()
{
    const bool olderDark = readSetting (olderSettingsOptions(), darkModeKey.toString(), false);
    defaultDark = readSetting (sharedSettingsOptions(), darkModeKey.toString(), olderDark);
}

juce::PropertiesFile::Options ThemeState::options (const juce::String& folderName, const juce::String& applicationName)
{
    return settingsOptions (folderName, applicationName);
}

bool ThemeState::isDark() const noexcept
{
    // Loaded once, so the comparison and the result use the same value even if another thread
    // stores in between.
    const int project = projectDark.load();
    return project == notChosen ? defaultDark.load() : project != 0;
}

void ThemeState::toggle()
{
    const bool newDark = ! isDark();
    projectDark = newDark ? 1 : 0;
    defaultDark = newDark;
    writeSetting (sharedSettingsOptions(), darkModeKey.toString(), newDark);
}

void ThemeState::restoreFrom (const juce::ValueTree& state) noexcept
{
    if (! state.hasProperty (darkModeKey))
        projectDark = notChosen;
    else
        projectDark = leadingFlag (viewOf (state.getProperty (darkModeKey).toString()), true) ? 1 : 0;
}

void ThemeState::saveTo (juce::ValueTree& state) const
{
    const int project = projectDark.load();
    // Clears a key the tree may already hold, so a later restore does not take an old theme for a
    // choice.
    if (project == notChosen)
        state.removeProperty (darkModeKey, nullptr);
    else
        state.setProperty (darkModeKey, project != 0, nullptr);
}
} // namespace family
