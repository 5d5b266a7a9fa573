// Arbitrary bytes as the shared settings file, the older file, or both, read by every reader of
// the settings and then switched: the readers run below the processor, so each input costs
// little more than its file writes. The shared file's path may hold something other than a plain
// file: a link to the bytes, a link to /dev/zero, a FIFO, a folder, or the bytes read-only.
#include "FuzzSupport.h"
#include "family/state/Settings.h"
#include "family/state/ThemeState.h"

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
enum class PathKind
{
    plain,
    linkToFile,
    linkToZero,
    fifo,
    folder,
    readOnly
};

// Puts `content` at `file` as `kind` says; the folder is there already.
void place (const juce::File& file, PathKind kind, const std::uint8_t* content, size_t length)
{
    const auto path = file.getFullPathName().toStdString();
    const auto linked = file.getSiblingFile ("linked.settings");
    switch (kind)
    {
        case PathKind::plain:
        case PathKind::readOnly:
            file.replaceWithData (content, length);
            if (kind == PathKind::readOnly)
                ::chmod (path.c_str(), 0444);
            return;
        case PathKind::linkToFile:
            linked.replaceWithData (content, length);
            (void) ::symlink (linked.getFullPathName().toRawUTF8(), path.c_str());
            return;
        case PathKind::linkToZero:
            (void) ::symlink ("/dev/zero", path.c_str());
            return;
        case PathKind::fifo:
            (void) ::mkfifo (path.c_str(), 0644);
            return;
        case PathKind::folder:
            file.createDirectory();
            return;
    }
}

// Removes whatever the last input left at `file`, without following a link out of the home.
void clear (const juce::File& file)
{
    ::unlink (file.getSiblingFile ("linked.settings").getFullPathName().toRawUTF8());
    if (file.isDirectory() && ! file.isSymbolicLink())
        file.deleteRecursively();
    else
        ::unlink (file.getFullPathName().toRawUTF8());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    const auto shared = family::settingsFile (family::sharedSettingsOptions());
    const auto older = family::settingsFile (family::olderSettingsOptions());
    clear (shared);
    older.deleteFile();

    // The first byte picks the file or files, what to switch and what the shared path holds; the
    // rest is their content.
    const auto kind = static_cast<PathKind> ((data[0] >> 4) % 6);
    const auto* content = data + 1;
    const size_t length = size - 1;
    for (const auto& [file, wanted] : { std::pair (shared, (data[0] & 1) != 0), std::pair (older, (data[0] & 2) != 0) })
        if (wanted)
        {
            file.getParentDirectory().createDirectory();
            if (file == shared)
                place (file, kind, content, length);
            else
                file.replaceWithData (content, length);
        }

    family::ThemeState theme;
    (void) theme.isDark();
    (void) family::truePeakPreferred();
    (void) family::readSetting (family::sharedSettingsOptions(), "scale", 1.0);
    (void) family::helpOn();
    if ((data[0] & 4) != 0)
        theme.toggle();
    if ((data[0] & 8) != 0)
        family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
    return 0;
}
