#include "RenderFiles.h"

#include "family/state/WholeFile.h"

#include <cstdint>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace
{
// What is at a path, through links, and which file it is: two paths name the same file (by a
// link, a hard link or another spelling) when both numbers agree.
struct PathStatus
{
    bool folder;
    bool regular;
    std::uint64_t volume, file;
};

#if defined(_WIN32)
// Windows' stat gives every file the same inode (none): a file is known there by its volume's
// serial number and its index on that volume, read from the file opened for nothing but that.
std::optional<PathStatus> statusOf (const juce::File& file)
{
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle (handle, &information) != 0;
    const bool onDisk = GetFileType (handle) == FILE_TYPE_DISK;
    CloseHandle (handle);
    if (! known)
        return std::nullopt;
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return PathStatus { folder, onDisk && ! folder, information.dwVolumeSerialNumber,
                        (std::uint64_t) information.nFileIndexHigh << 32 | information.nFileIndexLow };
}
#else
std::optional<PathStatus> statusOf (const juce::File& file)
{
    struct stat status;
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;
    return PathStatus { S_ISDIR (status.st_mode), S_ISREG (status.st_mode), (std::uint64_t) status.st_dev,
                        (std::uint64_t) status.st_ino };
}
#endif

bool isSameFile (const PathStatus& a, const PathStatus& b) noexcept { return a.volume == b.volume && a.file == b.file; }
} // namespace

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 largest, juce::String& error)
{
    auto read = family::readWholeFile (file, largest);
    if (read.wasRead())
        return std::move (read.bytes);
    const auto path = file.getFullPathName();
    if (read.outcome == family::FileRead::Outcome::missing)
        error = "no such input file: " + path;
    else if (read.outcome == family::FileRead::Outcome::tooLarge)
        error = "cannot read " + path + ": it is larger than the " + juce::File::descriptionOfSizeInBytes (largest)
            + " zu-render reads";
    else
        error = "cannot read " + path + ": " + read.reason();
    return std::nullopt;
}

juce::File writtenFile (const juce::File& output) { return family::throughLinks (output); }

std::optional<juce::String> outputProblem (const juce::File& output, const std::vector<juce::File>& read)
{
    const auto status = statusOf (output);
    if (! status.has_value())
        return std::nullopt; // nothing there yet (or a link to nothing, which the render then replaces)
    const auto path = output.getFullPathName();
    if (status->folder)
        return "--out names a folder: " + path;
    if (! status->regular)
        return "--out names something other than a regular file (a FIFO, a device or a socket): " + path;
    for (const auto& file : read)
        if (const auto other = statusOf (file); other.has_value() && isSameFile (*status, *other))
            return "--out names a file the render reads, " + file.getFullPathName() + ": give another path";
    return std::nullopt;
}
