#include "RenderFiles.h"

#include "family/state/WholeFile.h"

#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
std::optional<struct stat> statusOf (const juce::File& file)
{
    struct stat status;
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;
    return status;
}

#if defined(_WIN32)
// Windows' stat gives every file an inode of 0, so that any two files on one drive would look the
// same: there a file is its volume's serial number and its index on the volume.
std::optional<BY_HANDLE_FILE_INFORMATION> identityOf (const juce::File& file)
{
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle (handle, &information) != 0;
    CloseHandle (handle);
    return known ? std::optional (information) : std::nullopt;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = identityOf (a), second = identityOf (b);
    return first.has_value() && second.has_value() && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber
        && first->nFileIndexHigh == second->nFileIndexHigh && first->nFileIndexLow == second->nFileIndexLow;
}
#else
bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = statusOf (a), second = statusOf (b);
    return first.has_value() && second.has_value() && first->st_dev == second->st_dev
        && first->st_ino == second->st_ino;
}
#endif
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
    if (S_ISDIR (status->st_mode))
        return "--out names a folder: " + path;
    if (! S_ISREG (status->st_mode))
        return "--out names something other than a regular file (a FIFO, a device or a socket): " + path;
    for (const auto& file : read)
        if (isSameFile (output, file))
            return "--out names a file the render reads, " + file.getFullPathName() + ": give another path";
    return std::nullopt;
}
