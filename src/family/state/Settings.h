#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Per-user preferences shared by every instance and every plug-in of the family. The file is
// opened afresh for every read and write, so each read sees what any instance saved last.
namespace family
{
// The options of a family settings file (XML, per user, saved at once by every writer).
juce::PropertiesFile::Options settingsOptions (const juce::String& folderName, const juce::String& applicationName);

// The file every plug-in of the family shares, and the older single-product file that is only
// ever read, for the theme.
juce::PropertiesFile::Options sharedSettingsOptions();
juce::PropertiesFile::Options olderSettingsOptions();

juce::PropertiesFile::Options helpSettingsOptions();
juce::PropertiesFile::Options meterSettingsOptions();

// Where a settings file of these options is read and written. On Linux that is the folder of
// per-user settings ($XDG_CONFIG_HOME, or ~/.config when it is unset or not an absolute path),
// with the framework's folder and file names. Versions before kept their files where the
// framework puts them (a folder in the home): the family's shared file found only there moves
// over the first time it is looked for, and is used where it is when it cannot move, so nothing
// is lost; the older single-product file is only read, from either place, and stays where that
// product looks for it. Elsewhere the framework's own folders.
juce::File settingsFile (const juce::PropertiesFile::Options& options);

// One key of a settings file, or `byDefault` when the file or the key is missing or the file
// cannot be read.
bool readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, bool byDefault);
double readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, double byDefault);

// Sets one key and saves at once, leaving every other key as the file had it. A file that cannot
// be read is replaced.
void writeSetting (const juce::PropertiesFile::Options& options, const juce::String& key, const juce::var& value);

// Whether pop-up help is on; re-reads the file at most every 500 ms.
bool helpOn();
// The same, at `now` on the millisecond counter (juce::Time::getMillisecondCounter).
bool helpOn (juce::uint32 now);

// The help button: flips pop-up help for every instance.
void toggleHelp();

// Whether the level meters should show true peak.
bool truePeakPreferred();
} // namespace family
