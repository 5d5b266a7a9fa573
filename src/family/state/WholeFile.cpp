#include "family/state/WholeFile.h"

#include <cerrno>
#include <cstring>
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#ifdef EDQUOT
        case EDQUOT:
#endif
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

// Reads a measured file to its end, however far that is now (it may have grown since), but never
// past the limit: one byte beyond it says it is too large. `readSome (into, wanted)` reads up to
// `wanted` bytes and answers how many (0 at the end), or -1 with errno set.
template <typename ReadSome>
void readToTheEnd (FileRead& result, juce::int64 measuredSize, juce::int64 largestSize, ReadSome&& readSome)
{
    result.bytes.setSize ((size_t) measuredSize + 1);
    size_t filled = 0;
    for (;;)
    {
        if (filled == result.bytes.getSize())
            result.bytes.setSize ((size_t) std::min<juce::int64> ((juce::int64) filled * 2 + 4096, largestSize + 1));
        const juce::int64 got =
            readSome (static_cast<char*> (result.bytes.getData()) + filled, result.bytes.getSize() - filled);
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

#if ! defined(_WIN32)
std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

void removeQuietly (const juce::File& file) { (void) ::unlink (pathOf (file).c_str()); }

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
#else
// Windows: the same layer on the wide-character file API (a path holds any Unicode name), with
// Windows' errors told as the POSIX errno values that describe() and reason() know.
std::wstring widePathOf (const juce::File& file) { return file.getFullPathName().toWideCharPointer(); }

void removeQuietly (const juce::File& file) { (void) ::DeleteFileW (widePathOf (file).c_str()); }

int errnoOf (DWORD error)
{
    switch (error)
    {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

// Shared with every other reader and writer, and open to a rename or removal meanwhile, so that a
// replace with POSIX semantics goes ahead while the file is read here.
constexpr DWORD shareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool writeAll (HANDLE file, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto allowed = bytesAllowed (size);
        if (allowed == 0)
            return false;
        DWORD written = 0;
        const auto chunk = (DWORD) std::min<size_t> (allowed, 1u << 30);
        if (! ::WriteFile (file, data, chunk, &written, nullptr))
        {
            errno = errnoOf (::GetLastError());
            return false;
        }
        if (written == 0)
        {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// A name beside `target` that no one else has chosen. (Not marked hidden: a rename keeps the
// attributes, and the preset would be hidden too; the leading dot and the suffix keep it out of
// every list of presets.)
juce::File temporaryBeside (const juce::File& target, int attempt)
{
    static std::atomic<unsigned> counter { 0 };
    const auto tag = juce::String::toHexString ((juce::int64) juce::Random::getSystemRandom().nextInt64()) + "-"
        + juce::String ((int) ::GetCurrentProcessId()) + "-" + juce::String ((int) (counter++ + (unsigned) attempt));
    return target.getSiblingFile ("." + target.getFileName() + ".part-" + tag);
}

// Renames `temporary` over `target` the way POSIX does (Windows 10 and later, on NTFS): the name
// moves to the new file at once, even while someone holds the old one open sharing its removal,
// as this layer's reader does. False, with the error in GetLastError, where the system or the file
// system does not offer it.
bool replaceAtOnce (const juce::File& temporary, const juce::File& target)
{
    const HANDLE file = ::CreateFileW (widePathOf (temporary).c_str(), DELETE | SYNCHRONIZE, shareEverything, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const auto to = widePathOf (target);
    const auto nameBytes = to.size() * sizeof (WCHAR);
    std::vector<char> buffer (sizeof (FILE_RENAME_INFO) + nameBytes, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*> (buffer.data());
    // The flags take the place of ReplaceIfExists, which older headers declare alone.
    const DWORD flags = 0x1 /* FILE_RENAME_FLAG_REPLACE_IF_EXISTS */ | 0x2 /* FILE_RENAME_FLAG_POSIX_SEMANTICS */;
    std::memcpy (rename, &flags, sizeof (flags));
    rename->RootDirectory = nullptr;
    rename->FileNameLength = (DWORD) nameBytes;
    std::memcpy (rename->FileName, to.c_str(), nameBytes);
    // FileRenameInfoEx, which headers for systems before Windows 10 leave out.
    const auto renameEx = (FILE_INFO_BY_HANDLE_CLASS) 22;
    const bool renamed = ::SetFileInformationByHandle (file, renameEx, rename, (DWORD) buffer.size()) != 0;
    const auto error = ::GetLastError();
    ::CloseHandle (file);
    ::SetLastError (error);
    return renamed;
}

// Without that, Windows refuses to replace a file while anyone holds it open (a host's scanner,
// another instance reading it, a virus checker, a backup), and either way two renames onto one name
// at the same moment: it says access is denied. Such a refusal lasts moments; the rename is tried
// again for up to about a second before the save fails.
bool replaceWith (const juce::File& temporary, const juce::File& target)
{
    const auto from = widePathOf (temporary), to = widePathOf (target);
    for (int attempt = 0;; ++attempt)
    {
        if (replaceAtOnce (temporary, target))
            return true;
        auto error = ::GetLastError();
        const bool unsupported =
            error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
        if (unsupported)
        {
            if (::MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
            error = ::GetLastError();
        }
        const bool momentary =
            error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        // (Only the attribute: a file being replaced this moment refuses to be opened for writing.)
        const auto attributes = ::GetFileAttributesW (to.c_str());
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (! momentary || attempt == 50 || readOnly)
        {
            errno = errnoOf (error);
            return false;
        }
        ::Sleep (20);
    }
}
#endif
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

#if ! defined(_WIN32)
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
        readToTheEnd (result, (juce::int64) status.st_size, largestSize,
                      [descriptor] (char* into, size_t wanted) -> juce::int64
                      {
                          for (;;)
                          {
                              const auto got = ::read (descriptor, into, wanted);
                              if (got >= 0 || errno != EINTR)
                                  return (juce::int64) got;
                          }
                      });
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

#else
FileRead readWholeFile (const juce::File& file, juce::int64 largestSize)
{
    FileRead result;
    // Folders open too (they are told apart below, not by a failure to open); nothing waits.
    const HANDLE handle = ::CreateFileW (widePathOf (file).c_str(), GENERIC_READ, shareEverything, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        result.systemError = errnoOf (::GetLastError());
        result.outcome = (result.systemError == ENOENT || result.systemError == ENOTDIR)
            ? FileRead::Outcome::missing
            : FileRead::Outcome::unreadable;
        return result;
    }

    BY_HANDLE_FILE_INFORMATION information {};
    LARGE_INTEGER size {};
    if (::GetFileType (handle) != FILE_TYPE_DISK)
        result.outcome = FileRead::Outcome::notRegular;
    else if (! ::GetFileInformationByHandle (handle, &information) || ! ::GetFileSizeEx (handle, &size))
    {
        result.systemError = errnoOf (::GetLastError());
        result.outcome = FileRead::Outcome::unreadable;
    }
    else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        result.outcome = FileRead::Outcome::notRegular;
    else if ((juce::int64) size.QuadPart > largestSize)
        result.outcome = FileRead::Outcome::tooLarge;
    else
    {
        readToTheEnd (result, (juce::int64) size.QuadPart, largestSize,
                      [handle] (char* into, size_t wanted) -> juce::int64
                      {
                          DWORD got = 0;
                          if (! ::ReadFile (handle, into, (DWORD) std::min<size_t> (wanted, 1u << 30), &got, nullptr))
                          {
                              errno = errnoOf (::GetLastError());
                              return -1;
                          }
                          return (juce::int64) got;
                      });
    }
    ::CloseHandle (handle);
    return result;
}

juce::File throughLinks (const juce::File& file)
{
    auto current = file;
    for (int hops = 0; hops < 40 && current.isSymbolicLink(); ++hops)
    {
        const auto next = current.getLinkedTarget();
        if (next == current)
            break;
        current = next;
    }
    return current;
}

bool isReadOnly (const juce::File& target)
{
    const auto path = widePathOf (target);
    const auto attributes = ::GetFileAttributesW (path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return true;
    // Whether this user may write it at all: a refusal by the file's permissions, not a file that
    // someone holds open at the moment.
    const HANDLE handle = ::CreateFileW (path.c_str(), FILE_WRITE_DATA, shareEverything, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle (handle);
        return false;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

StagedFile::StagedFile (const juce::File& targetFile, const void* data, size_t size)
    : target (throughLinks (targetFile))
{
    const auto attributes = ::GetFileAttributesW (widePathOf (target).c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    {
        fail ("it is not a regular file");
        return;
    }
    if (exists && isReadOnly (target))
    {
        fail ("it is read-only");
        return;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = 0;
    for (int attempt = 0; attempt < 8 && handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = temporaryBeside (target, attempt);
        handle = ::CreateFileW (widePathOf (temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            error = errnoOf (::GetLastError());
            if (error != EEXIST)
                break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE)
    {
        temporary = juce::File();
        fail (describe (error));
        return;
    }

    bool whole = writeAll (handle, static_cast<const char*> (data), size);
    int writeError = whole ? 0 : errno;
    if (whole && ! ::FlushFileBuffers (handle))
    {
        whole = false;
        writeError = errnoOf (::GetLastError());
    }
    const bool closed = ::CloseHandle (handle) != 0;
    const int closeError = closed ? 0 : errnoOf (::GetLastError());
    if (! whole || ! closed)
    {
        fail (describe (whole ? closeError : writeError));
        return;
    }
    ready = true;
}

bool StagedFile::commit()
{
    if (! ready)
        return false;
    // MOVEFILE_WRITE_THROUGH returns once the rename is on the disk: after a power cut the name
    // holds the old file or the new one.
    if (! replaceWith (temporary, target))
    {
        fail (describe (errno));
        return false;
    }
    temporary = juce::File();
    ready = false;
    return true;
}
#endif

StagedFile::~StagedFile()
{
    if (temporary != juce::File())
        removeQuietly (temporary);
}

void StagedFile::fail (const juce::String& reason)
{
    ready = false;
    why = reason;
    if (temporary != juce::File())
        removeQuietly (temporary);
    temporary = juce::File();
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
