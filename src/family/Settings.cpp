/*
 * Reads and writes the settings file behind the dark mode, help and true-peak preferences. A read
 * opens the file anew after a check and falls back to a default when the file is unreadable or
 * lacks the key; a save changes one key and writes at once. ThemeState lets a value in its state
 * tree win over the file, and the help switch sits behind a short-lived cache.
 */
#include "family/Settings.h"

#include "family/TextCheck.h"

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

// The framework's XML reader trusts a file to be well-formed; one that is not plain XML counts
// as unreadable, which reads as empty.
bool isReadable (const juce::File& file)
{
    // A missing file is not an error: it opens as empty and the defaults apply.
    if (! file.existsAsFile())
        return true;
    juce::MemoryBlock bytes;
    // The size limit is 16 MiB, and testing it first keeps the cast to int in range.
    return file.loadFileAsData (bytes) && bytes.getSize() < (1u << 24)
           && family::isPlainXml (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// A settings file opened for reading; null when it cannot be read, so every key has its default.
std::unique_ptr<juce::PropertiesFile> openForReading (const juce::PropertiesFile::Options& options)
{
    if (! isReadable (options.getDefaultFile()))
        return nullptr;
    return std::make_unique<juce::PropertiesFile> (options);
}

bool readBool (const juce::PropertiesFile::Options& options, const juce::String& key, bool byDefault)
{
    const auto file = openForReading (options);
    return file != nullptr ? file->getBoolValue (key, byDefault) : byDefault;
}

void saveSetting (const juce::PropertiesFile::Options& options, const juce::String& key, const juce::var& value)
{
    // An unreadable file is replaced, as an empty one would be.
    if (! isReadable (options.getDefaultFile()))
        options.getDefaultFile().deleteFile();
    // Opened afresh, so the other keys in the file are loaded and written back along with this
    // one.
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
    // The older file's value only serves as the default for the shared file, so a choice saved
    // there wins.
    const bool olderDark = readBool (olderOptions(), darkModeKey.toString(), false);
    dark = readBool (sharedOptions(), darkModeKey.toString(), olderDark);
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
    // Flips what isDark reports, then puts the result in the tree, the member and the file, so
    // later instances start from it too.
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
    // The unsigned difference stays right when the counter wraps: from 4294967200 to 100 is 196
    // ms, so the cached value still holds. Frequent calls thus read the file about twice a second
    // at most.
    if (cache.lastRead != 0 && now - cache.lastRead <= 500)
        return cache.cached;

    cache.cached = readBool (helpSettingsOptions(), helpKey, true);
    cache.lastRead = now;
    return cache.cached;
}

void toggleHelp()
{
    const bool newHelp = ! helpOn();
    saveSetting (helpSettingsOptions(), helpKey, newHelp);
    // The cache is refreshed too, or helpOn could return the old value for up to 500 ms.
    auto& cache = helpCache();
    cache.cached = newHelp;
    cache.lastRead = juce::Time::getMillisecondCounter();
}

bool truePeakPreferred()
{
    return readBool (meterSettingsOptions(), truePeakKey, false);
}
} // namespace family
