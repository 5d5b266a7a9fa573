#include "RenderFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String systemReason (int number) { return juce::String (std::strerror (number)).toLowerCase(); }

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

class OpenFile
{
public:
    explicit OpenFile (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close (fd);
    }
    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    int descriptor() const noexcept { return fd; }

private:
    int fd;
};

// Reads up to `size` bytes; fewer when the file has shrunk meanwhile.
bool readUpTo (int fd, juce::MemoryBlock& bytes, std::size_t size)
{
    bytes.setSize (size);
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += (std::size_t) n;
    }
    bytes.setSize (done);
    return true;
}
} // namespace

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 largest, juce::String& error)
{
    const auto path = file.getFullPathName();
    const OpenFile open (file);
    struct stat status;
    if (open.descriptor() < 0 || ::fstat (open.descriptor(), &status) != 0)
    {
        error = errno == ENOENT ? "no such input file: " + path : "cannot read " + path + ": " + systemReason (errno);
        return std::nullopt;
    }
    if (! S_ISREG (status.st_mode))
    {
        error = "cannot read " + path + ": "
            + (S_ISDIR (status.st_mode) ? "it is a folder" : "it is not a regular file (a FIFO, a device or a socket)");
        return std::nullopt;
    }
    if (status.st_size > largest)
    {
        error = "cannot read " + path + ": it is " + juce::File::descriptionOfSizeInBytes (status.st_size)
            + ", larger than the " + juce::File::descriptionOfSizeInBytes (largest) + " zu-render reads";
        return std::nullopt;
    }
    juce::MemoryBlock bytes;
    if (! readUpTo (open.descriptor(), bytes, (std::size_t) status.st_size))
    {
        error = "cannot read " + path + ": " + systemReason (errno);
        return std::nullopt;
    }
    return bytes;
}

juce::File writtenFile (const juce::File& output)
{
    char resolved[PATH_MAX];
    if (output.isSymbolicLink() && ::realpath (output.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
    return output;
}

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
