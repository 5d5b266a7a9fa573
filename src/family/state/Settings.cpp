#include "family/state/Settings.h"

#include "family/state/NumberText.h"
#include "family/state/TextCheck.h"

namespace family
{
namespace
{
constexpr const char* helpKey = "help";
constexpr const char* truePeakKey = "truePeak";

#if JUCE_LINUX || JUCE_BSD
// The folder of per-user settings on Linux. The rule for it takes only an absolute path.
juce::File configHome()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    return juce::File::isAbsolutePath (chosen) ? juce::File (chosen) : juce::File ("~/.config");
}

bool isSharedFile (const juce::PropertiesFile::Options& options)
{
    const auto shared = sharedSettingsOptions();
    return options.folderName == shared.folderName && options.applicationName == shared.applicationName;
}

// Moves a settings file from where an older version kept it; false when it could not.
bool moveSettingsFile (const juce::File& from, const juce::File& to)
{
    if (! to.getParentDirectory().createDirectory() || ! from.moveFileTo (to))
        return false;
    // The folder it leaves, when nothing else is in it, goes too (it cluttered the home).
    const auto oldFolder = from.getParentDirectory();
    if (oldFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        oldFolder.deleteFile();
    return true;
}
#endif

// The framework's XML reader trusts a file to be well-formed; one that is not plain XML counts
// as unreadable, which reads as empty.
bool isReadable (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes.getSize() < (1u << 24)
        && isPlainXml (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// A settings file opened for reading; null when it cannot be read, so every key has its default.
std::unique_ptr<juce::PropertiesFile> openForReading (const juce::PropertiesFile::Options& options)
{
    const auto file = settingsFile (options);
    if (! isReadable (file))
        return nullptr;
    return std::make_unique<juce::PropertiesFile> (file, options);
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

juce::PropertiesFile::Options settingsOptions (const juce::String& folderName, const juce::String& applicationName)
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

juce::PropertiesFile::Options sharedSettingsOptions() { return settingsOptions ("Fernhollow", "Plugins"); }
juce::PropertiesFile::Options olderSettingsOptions() { return settingsOptions ("Vexa", "Vexa"); }
juce::PropertiesFile::Options helpSettingsOptions() { return sharedSettingsOptions(); }
juce::PropertiesFile::Options meterSettingsOptions() { return sharedSettingsOptions(); }

juce::File settingsFile (const juce::PropertiesFile::Options& options)
{
    const auto frameworkPlace = options.getDefaultFile();
#if JUCE_LINUX || JUCE_BSD
    const auto linuxPlace = configHome()
                                .getChildFile (frameworkPlace.getParentDirectory().getFileName())
                                .getChildFile (frameworkPlace.getFileName());
    if (linuxPlace.existsAsFile() || ! frameworkPlace.existsAsFile())
        return linuxPlace;
    if (! isSharedFile (options))
        return frameworkPlace;
    // Another instance may have moved it a moment ago.
    if (moveSettingsFile (frameworkPlace, linuxPlace) || linuxPlace.existsAsFile())
        return linuxPlace;
#endif
    return frameworkPlace;
}

bool readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, bool byDefault)
{
    const auto file = openForReading (options);
    if (file == nullptr || ! file->containsKey (key))
        return byDefault;
    return leadingFlag (viewOf (file->getValue (key)), false);
}

double readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, double byDefault)
{
    const auto file = openForReading (options);
    if (file == nullptr || ! file->containsKey (key))
        return byDefault;
    return numberOrZero (file->getValue (key));
}

void writeSetting (const juce::PropertiesFile::Options& options, const juce::String& key, const juce::var& value)
{
    // An unreadable file is replaced, as an empty one would be.
    const auto place = settingsFile (options);
    if (! isReadable (place))
        place.deleteFile();
    juce::PropertiesFile file (place, options);
    file.setValue (key, value);
    file.saveIfNeeded();
}

bool helpOn() { return helpOn (juce::Time::getMillisecondCounter()); }

bool helpOn (juce::uint32 now)
{
    auto& cache = helpCache();
    if (cache.lastRead != 0 && now - cache.lastRead <= 500)
        return cache.cached;

    cache.cached = readSetting (helpSettingsOptions(), helpKey, true);
    cache.lastRead = now;
    return cache.cached;
}

void toggleHelp()
{
    const bool newHelp = ! helpOn();
    writeSetting (helpSettingsOptions(), helpKey, newHelp);
    auto& cache = helpCache();
    cache.cached = newHelp;
    cache.lastRead = juce::Time::getMillisecondCounter();
}

bool truePeakPreferred() { return readSetting (meterSettingsOptions(), truePeakKey, false); }
} // namespace family
