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
// product looks for it. Elsewhere the framework's own folders: on Windows the per-user
// application-data folder (%APPDATA%\Fernhollow\Plugins.settings for the shared file; see
// UserFolders.h).
juce::File settingsFile (const juce::PropertiesFile::Options& options);

// A settings file is read only when it is a regular file of at most 4 MB (read without blocking,
// through links), at a cost in proportion to its size. One that is not (a FIFO, a folder, a
// device, a larger file, one that cannot be read) is not used and never replaced: every key has
// its default. A damaged one gives the keys before the damage where it is cut short, none
// otherwise, and is set aside as NAME.damaged (never overwritten) when a setting is next saved.
// Each such case is told once, in one line on the standard error.

// One key of a settings file, or `byDefault` when the file or the key is missing or the file
// cannot be used. A number that is not finite, or a text that starts with none, reads as
// `byDefault`.
bool readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, bool byDefault);
double readSetting (const juce::PropertiesFile::Options& options, const juce::String& key, double byDefault);

// Sets one key and saves at once, whole or not at all (a complete new file renamed over the old
// one, through a link to the file it names), leaving every other key as the file had it. A file
// that cannot be used, one that is read-only (no write permission for anyone, or none for this
// process), or a save that fails (a full disk) leaves the file as it is: the value then lasts
// for this process, and goes into the file with the next save that succeeds.
void writeSetting (const juce::PropertiesFile::Options& options, const juce::String& key, const juce::var& value);

// The last line told about a settings file that could not be used or saved; empty when none.
juce::String lastSettingsProblem();

// Whether pop-up help is on; re-reads the file at most every 500 ms.
bool helpOn();
// The same, at `now` on the millisecond counter (juce::Time::getMillisecondCounter).
bool helpOn (juce::uint32 now);

// The help button: flips pop-up help for every instance.
void toggleHelp();

// Whether the level meters should show true peak.
bool truePeakPreferred();
} // namespace family
