#include "family/state/Settings.h"

#include "family/state/NumberText.h"
#include "family/state/TextCheck.h"
#include "family/state/UserFolders.h"
#include "family/state/WholeFile.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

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

constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
// A family's settings are a few kilobytes; 100,000 keys of any plug-in's would fit. A larger file
// is not read, and not replaced.
constexpr juce::int64 largestSettingsFile = 4 << 20;

// A settings file as read: every key, or the reason it holds none that can be used.
struct SettingsDocument
{
    enum class State
    {
        missing,  // no file yet: defaults, and the first write makes it
        whole,    // read and parsed whole
        damaged,  // read but not whole: the keys before the damage, where it is cut short
        unusable, // not a regular file, too large, or unreadable: defaults, never replaced
    };

    State state = State::missing;
    std::unique_ptr<juce::XmlElement> root; // PROPERTIES with its VALUEs; null when it has none
    juce::String problem;                   // why it is damaged or unusable
};

std::unique_ptr<juce::XmlElement> parsedProperties (const char* text, int length)
{
    // The framework's XML reader trusts a text to be well-formed: it only ever sees plain XML.
    if (! isPlainXml (text, length))
        return nullptr;
    auto root = juce::parseXML (juce::String::fromUTF8 (text, length));
    return root != nullptr && root->hasTagName (fileTag) ? std::move (root) : nullptr;
}

// A file cut short (a full disk, a crash while another program wrote it): its elements up to the
// cut, closed as the whole file would have been. Only the last few ends of elements are tried, so
// a file damaged elsewhere costs a few reads of it, not one per element.
std::unique_ptr<juce::XmlElement> salvagedProperties (const juce::MemoryBlock& bytes)
{
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    auto end = text.size();
    for (int tries = 0; tries < 8 && end > 0; ++tries)
    {
        const auto close = text.rfind ('>', end - 1);
        if (close == std::string_view::npos)
            break;
        const auto candidate = std::string (text.substr (0, close + 1)) + "</" + fileTag + ">";
        if (auto root = parsedProperties (candidate.data(), (int) candidate.size()))
            return root;
        end = close;
    }
    return nullptr;
}

SettingsDocument readDocument (const juce::File& file)
{
    SettingsDocument document;
    const auto read = readWholeFile (file, largestSettingsFile);
    if (read.outcome == FileRead::Outcome::missing)
        return document;
    if (! read.wasRead())
    {
        document.state = SettingsDocument::State::unusable;
        document.problem = read.reason();
        return document;
    }
    document.state = SettingsDocument::State::whole;
    // An empty file (a save cut short by an older version) holds nothing to keep.
    if (read.bytes.isEmpty())
        return document;
    document.root = parsedProperties (static_cast<const char*> (read.bytes.getData()), (int) read.bytes.getSize());
    if (document.root == nullptr)
    {
        document.state = SettingsDocument::State::damaged;
        document.problem = "it is damaged";
        document.root = salvagedProperties (read.bytes);
    }
    return document;
}

// The key's element, as the framework's reader takes it: the last of that name.
juce::XmlElement* valueElement (const juce::XmlElement* root, const juce::String& key)
{
    juce::XmlElement* found = nullptr;
    if (root != nullptr)
        for (auto* e : root->getChildWithTagNameIterator (valueTag))
            if (e->getStringAttribute ("name") == key)
                found = e;
    return found;
}

std::optional<juce::String> valueOf (const juce::XmlElement* element)
{
    if (element == nullptr)
        return std::nullopt;
    if (const auto* child = element->getFirstChildElement())
        return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return element->getStringAttribute ("val");
}

// Sets one key, leaving the others as they are; a key written twice by some other program is
// left once, where it stood first.
void setValue (juce::XmlElement& root, const juce::String& key, const juce::String& value)
{
    juce::XmlElement* kept = nullptr;
    for (auto* e = root.getFirstChildElement(); e != nullptr;)
    {
        auto* next = e->getNextElement();
        if (e->hasTagName (valueTag) && e->getStringAttribute ("name") == key)
        {
            if (kept != nullptr)
                root.removeChildElement (e, true);
            else
                kept = e;
        }
        e = next;
    }
    if (kept == nullptr)
        kept = root.createNewChildElement (valueTag);
    kept->deleteAllChildElements();
    kept->setAttribute ("name", key);
    kept->setAttribute ("val", value);
}

// Values written this run that could not be saved, by file and key: they last until the process
// ends, and go into the file with the next write that can be saved.
struct UnsavedValues
{
    std::mutex lock;
    std::map<juce::String, std::map<juce::String, juce::String>> byFile;
    juce::StringArray told;
    juce::String lastProblem;
};

UnsavedValues& unsaved()
{
    static UnsavedValues values;
    return values;
}

std::optional<juce::String> unsavedValue (const juce::File& file, const juce::String& key)
{
    auto& values = unsaved();
    const std::lock_guard<std::mutex> held (values.lock);
    const auto f = values.byFile.find (file.getFullPathName());
    if (f == values.byFile.end())
        return std::nullopt;
    const auto k = f->second.find (key);
    return k == f->second.end() ? std::nullopt : std::optional (k->second);
}

// One line on the standard error for each problem, however often it is met.
void tellOnce (const juce::String& line)
{
    auto& values = unsaved();
    const std::lock_guard<std::mutex> held (values.lock);
    values.lastProblem = line;
    if (values.told.contains (line))
        return;
    values.told.add (line);
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
}

// The line for a file that is not used, or not whole.
void tellAbout (const juce::File& file, const SettingsDocument& document)
{
    if (document.state == SettingsDocument::State::unusable)
        tellOnce ("Settings file " + file.getFullPathName() + " is not used: " + document.problem
                  + "; defaults apply, changes last until the host closes, and it is left as it is");
    else if (document.state == SettingsDocument::State::damaged)
        tellOnce ("Settings file " + file.getFullPathName() + " is damaged: "
                  + (document.root != nullptr ? "the keys before the damage are used" : "defaults apply")
                  + "; it is set aside when a setting is next saved");
}

std::optional<juce::String> storedValue (const juce::PropertiesFile::Options& options, const juce::String& key)
{
    const auto file = settingsFile (options);
    if (auto value = unsavedValue (file, key))
        return value;
    const auto document = readDocument (file);
    tellAbout (file, document);
    return valueOf (valueElement (document.root.get(), key));
}

// A name beside the damaged file that nothing has: settings.damaged, settings.damaged-2, ...
juce::File asideName (const juce::File& file)
{
    auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = file.getSiblingFile (file.getFileName() + ".damaged-" + juce::String (n));
    return aside;
}

// Writes the document with every value not yet saved; the file as it was and a reason otherwise.
bool saveDocument (const juce::File& place, SettingsDocument& document, juce::String& problem)
{
    if (document.state == SettingsDocument::State::unusable)
    {
        problem = document.problem;
        return false;
    }
    const auto target = throughLinks (place);
    if (document.state != SettingsDocument::State::missing && isReadOnly (target))
    {
        problem = "it is read-only";
        return false;
    }
    auto root = document.root != nullptr ? std::move (document.root) : std::make_unique<juce::XmlElement> (fileTag);
    {
        auto& values = unsaved();
        const std::lock_guard<std::mutex> held (values.lock);
        for (const auto& [key, value] : values.byFile[place.getFullPathName()])
            setValue (*root, key, value);
    }
    const auto text = root->toString();
    const auto made = target.getParentDirectory().createDirectory();
    StagedFile staged (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (made.failed() || ! staged.isReady())
    {
        problem = made.failed() ? juce::String ("its folder cannot be made") : staged.error();
        return false;
    }
    // The damaged file is kept under another name, never overwritten.
    if (document.state == SettingsDocument::State::damaged && ! target.moveFileTo (asideName (target)))
    {
        problem = "it is damaged, and cannot be set aside";
        return false;
    }
    if (! staged.commit())
    {
        problem = staged.error();
        return false;
    }
    auto& values = unsaved();
    const std::lock_guard<std::mutex> held (values.lock);
    values.byFile.erase (place.getFullPathName());
    return true;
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
#elif JUCE_WINDOWS
    if (! options.commonToAllUsers)
        return userApplicationDataFolder()
            .getChildFile (frameworkPlace.getParentDirectory().getFileName())
            .getChildFile (frameworkPlace.getFileName());
#endif
    return frameworkPlace;
}

bool readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, bool byDefault)
{
    const auto value = storedValue (options, key);
    return value.has_value() ? leadingFlag (viewOf (*value), false) : byDefault;
}

double readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, double byDefault)
{
    const auto value = storedValue (options, key);
    const auto number = value.has_value() ? leadingNumber (viewOf (*value)) : std::nullopt;
    return number.has_value() && std::isfinite (*number) ? *number : byDefault;
}

void writeSetting (const juce::PropertiesFile::Options& options, const juce::String& key, const juce::var& value)
{
    const auto place = settingsFile (options);
    {
        auto& values = unsaved();
        const std::lock_guard<std::mutex> held (values.lock);
        values.byFile[place.getFullPathName()][key] = value.toString();
    }
    auto document = readDocument (place);
    juce::String problem;
    if (document.state == SettingsDocument::State::unusable)
        tellAbout (place, document);
    else if (! saveDocument (place, document, problem))
        tellOnce ("Settings file " + place.getFullPathName() + " cannot be saved: " + problem
                  + "; the change lasts until the host closes");
}

juce::String lastSettingsProblem()
{
    auto& values = unsaved();
    const std::lock_guard<std::mutex> held (values.lock);
    return values.lastProblem;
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
