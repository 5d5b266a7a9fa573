#include "RenderFiles.h"

#include "family/state/WholeFile.h"

#include <sys/stat.h>

namespace
{
std::optional<struct stat> statusOf (const juce::File& file)
{
    struct stat status;
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isSameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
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
        if (const auto other = statusOf (file); other.has_value() && isSameFile (*status, *other))
            return "--out names a file the render reads, " + file.getFullPathName() + ": give another path";
    return std::nullopt;
}
