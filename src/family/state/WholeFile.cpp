#include "family/state/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace family
{
namespace
{
// What a ScopedFullDisk lets through before every write fails; negative: no limit.
std::atomic<juce::int64> bytesLeftOnDisk { -1 };

// Takes what may still be written of `wanted` bytes from the test's budget; 0 with errno ENOSPC
// when nothing may.
size_t bytesAllowed (size_t wanted)
{
    auto left = bytesLeftOnDisk.load();
    while (left >= 0)
    {
        const auto allowed = (juce::int64) std::min<juce::uint64> (wanted, (juce::uint64) left);
        if (bytesLeftOnDisk.compare_exchange_weak (left, left - allowed))
        {
            if (allowed == 0)
                errno = ENOSPC;
            return (size_t) allowed;
        }
    }
    return wanted;
}

juce::String describe (int systemError)
{
    switch (systemError)
    {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "the folder cannot be written";
        case ENOENT:
        case ENOTDIR:
            return "its folder is missing";
        default:
            return juce::String (std::strerror (systemError));
    }
}

std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

bool writeAll (int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto allowed = bytesAllowed (size);
        if (allowed == 0)
            return false;
        const auto written = ::write (descriptor, data, allowed);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// A name beside `target` that no one else has chosen, hidden so that no list shows it.
juce::File temporaryBeside (const juce::File& target, int attempt)
{
    static std::atomic<unsigned> counter { 0 };
    const auto tag = juce::String::toHexString ((juce::int64) juce::Random::getSystemRandom().nextInt64()) + "-"
        + juce::String ((int) ::getpid()) + "-" + juce::String ((int) (counter++ + (unsigned) attempt));
    return target.getSiblingFile ("." + target.getFileName() + ".part-" + tag);
}
} // namespace

juce::String FileRead::reason() const
{
    switch (outcome)
    {
        case Outcome::read:
            return {};
        case Outcome::missing:
            return "it is not there";
        case Outcome::notRegular:
            return "it is not a regular file";
        case Outcome::tooLarge:
            return "it is too large";
        case Outcome::unreadable:
            break;
    }
    return "it cannot be read (" + juce::String (std::strerror (systemError)) + ")";
}

FileRead readWholeFile (const juce::File& file, juce::int64 largestSize)
{
    FileRead result;
    // Without blocking: a FIFO opens at once instead of waiting for a writer.
    const int descriptor = ::open (pathOf (file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
    {
        result.systemError = errno;
        result.outcome = (errno == ENOENT || errno == ENOTDIR) ? FileRead::Outcome::missing
            : errno == ENXIO                                   ? FileRead::Outcome::notRegular
                                                               : FileRead::Outcome::unreadable;
        return result;
    }

    struct stat status
    {};
    if (::fstat (descriptor, &status) != 0)
    {
        result.systemError = errno;
        result.outcome = FileRead::Outcome::unreadable;
    }
    else if (! S_ISREG (status.st_mode))
        result.outcome = FileRead::Outcome::notRegular;
    else if ((juce::int64) status.st_size > largestSize)
        result.outcome = FileRead::Outcome::tooLarge;
    else
    {
        // To the end, however far that is now (the file may have grown since), but never past the
        // limit: one byte beyond it says it is too large.
        result.bytes.setSize ((size_t) status.st_size + 1);
        size_t filled = 0;
        for (;;)
        {
            if (filled == result.bytes.getSize())
                result.bytes.setSize (
                    (size_t) std::min<juce::int64> ((juce::int64) filled * 2 + 4096, largestSize + 1));
            const auto got = ::read (descriptor, static_cast<char*> (result.bytes.getData()) + filled,
                                     result.bytes.getSize() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                result.systemError = errno;
                result.outcome = FileRead::Outcome::unreadable;
                break;
            }
            filled += (size_t) got;
            if ((juce::int64) filled > largestSize)
            {
                result.outcome = FileRead::Outcome::tooLarge;
                break;
            }
            if (got == 0)
            {
                result.outcome = FileRead::Outcome::read;
                break;
            }
        }
        result.bytes.setSize (result.outcome == FileRead::Outcome::read ? filled : 0);
    }
    ::close (descriptor);
    return result;
}

juce::File throughLinks (const juce::File& file)
{
    auto current = file;
    for (int hops = 0; hops < 40; ++hops)
    {
        char buffer[4096];
        const auto length = ::readlink (pathOf (current).c_str(), buffer, sizeof (buffer) - 1);
        if (length <= 0)
            return current;
        buffer[length] = 0;
        // getSiblingFile takes an absolute path as it is and a relative one from the link's folder.
        current = current.getSiblingFile (juce::String::fromUTF8 (buffer, (int) length));
    }
    return current;
}

bool isReadOnly (const juce::File& target)
{
    struct stat status
    {};
    const auto path = pathOf (target);
    if (::stat (path.c_str(), &status) != 0)
        return false;
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access (path.c_str(), W_OK) != 0;
}

StagedFile::StagedFile (const juce::File& targetFile, const void* data, size_t size)
    : target (throughLinks (targetFile))
{
    struct stat existing
    {};
    const bool exists = ::stat (pathOf (target).c_str(), &existing) == 0;
    if (exists && ! S_ISREG (existing.st_mode))
    {
        fail ("it is not a regular file");
        return;
    }
    if (exists && isReadOnly (target))
    {
        fail ("it is read-only");
        return;
    }

    int descriptor = -1;
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt)
    {
        temporary = temporaryBeside (target, attempt);
        descriptor = ::open (pathOf (temporary).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                             exists ? (existing.st_mode & 07777) : 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
    {
        const auto error = errno;
        temporary = juce::File();
        {
            fail (describe (error));
            return;
        }
    }

    // The new version keeps the old one's mode and, where this process may give it, its owner.
    if (exists)
    {
        (void) ::fchmod (descriptor, existing.st_mode & 07777);
        if (::geteuid() == 0 && (existing.st_uid != 0 || existing.st_gid != 0))
            (void) ::fchown (descriptor, existing.st_uid, existing.st_gid);
    }

    const bool whole = writeAll (descriptor, static_cast<const char*> (data), size) && ::fsync (descriptor) == 0;
    const auto writeError = errno;
    const bool closed = ::close (descriptor) == 0;
    if (! whole || ! closed)
    {
        fail (describe (whole ? errno : writeError));
        return;
    }
    ready = true;
}

StagedFile::~StagedFile()
{
    if (temporary != juce::File())
        ::unlink (pathOf (temporary).c_str());
}

void StagedFile::fail (const juce::String& reason)
{
    ready = false;
    why = reason;
    if (temporary != juce::File())
        ::unlink (pathOf (temporary).c_str());
    temporary = juce::File();
}

bool StagedFile::commit()
{
    if (! ready)
        return false;
    if (::rename (pathOf (temporary).c_str(), pathOf (target).c_str()) != 0)
    {
        fail (describe (errno));
        return false;
    }
    temporary = juce::File();
    ready = false;
    // The rename itself reaches the disk with the folder: after a power cut the name holds the
    // old file or the new one.
    const int folder = ::open (pathOf (target.getParentDirectory()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        (void) ::fsync (folder);
        ::close (folder);
    }
    return true;
}

bool writeWholeFile (const juce::File& target, const void* data, size_t size, juce::String& error)
{
    StagedFile staged (target, data, size);
    if (staged.commit())
        return true;
    error = staged.error();
    return false;
}

ScopedFullDisk::ScopedFullDisk (juce::int64 bytesThatFit) { bytesLeftOnDisk = std::max<juce::int64> (0, bytesThatFit); }
ScopedFullDisk::~ScopedFullDisk() { bytesLeftOnDisk = -1; }
} // namespace family
