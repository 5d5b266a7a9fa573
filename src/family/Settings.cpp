#include "family/Settings.h"

namespace
{
const juce::Identifier darkModeKey { "darkMode" };
constexpr const char* helpKey = "help";
constexpr const char* truePeakKey = "truePeak";

juce::PropertiesFile::Options sharedOptions()
{
    return ThemeState::options ("Fernhollow", "Plugins");
}

juce::PropertiesFile::Options olderOptions()
{
    return ThemeState::options ("Vexa", "Vexa");
}

void saveSetting (const juce::PropertiesFile::Options& options, const juce::String& key, const juce::var& value)
{
    juce::PropertiesFile file (options);
    file.setValue (key, value);
    file.saveIfNeeded();
}

struct HelpCache
{
    juce::uint32 lastRead = 0; // 0: never read
    bool cached = true;
};

HelpCache& helpCache()
{
    static HelpCache cache;
    return cache;
}
} // namespace

ThemeState::ThemeState (juce::ValueTree& stateTree) : state (stateTree)
{
    juce::PropertiesFile older (olderOptions());
    juce::PropertiesFile shared (sharedOptions());
    dark = shared.getBoolValue (darkModeKey.toString(), older.getBoolValue (darkModeKey.toString(), false));
}

juce::PropertiesFile::Options ThemeState::options (const juce::String& folderName, const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
    o.folderName = folderName;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

bool ThemeState::isDark() const
{
    if (state.hasProperty (darkModeKey))
        return (bool) state.getProperty (darkModeKey);
    return dark;
}

void ThemeState::toggle()
{
    const bool newDark = ! isDark();
    state.setProperty (darkModeKey, newDark, nullptr);
    dark = newDark;
    saveSetting (sharedOptions(), darkModeKey.toString(), newDark);
}

namespace family
{
juce::PropertiesFile::Options helpSettingsOptions() { return sharedOptions(); }

juce::PropertiesFile::Options meterSettingsOptions() { return sharedOptions(); }

bool helpOn()
{
    auto& cache = helpCache();
    const auto now = juce::Time::getMillisecondCounter();
    if (cache.lastRead != 0 && now - cache.lastRead <= 500)
        return cache.cached;

    juce::PropertiesFile file (helpSettingsOptions());
    cache.cached = file.getBoolValue (helpKey, true);
    cache.lastRead = now;
    return cache.cached;
}

void toggleHelp()
{
    const bool newHelp = ! helpOn();
    saveSetting (helpSettingsOptions(), helpKey, newHelp);
    auto& cache = helpCache();
    cache.cached = newHelp;
    cache.lastRead = juce::Time::getMillisecondCounter();
}

bool truePeakPreferred()
{
    juce::PropertiesFile file (meterSettingsOptions());
    return file.getBoolValue (truePeakKey, false);
}
} // namespace family
