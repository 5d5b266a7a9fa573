#include "support/SmallDisk.h"

#if defined(_WIN32)
namespace testing_support
{
// Windows lets no process make a file system of its own: the full-disk cases are left out there.
std::optional<std::vector<std::string>> onSmallDisk (const juce::File&, int,
                                                     const std::function<std::vector<std::string>()>&)
{
    return std::nullopt;
}

void fillDisk (const juce::File&) {}
} // namespace testing_support
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
namespace
{
constexpr int unavailable = 77;

bool writeText (const char* path, const std::string& text)
{
    const int descriptor = ::open (path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written = ::write (descriptor, text.data(), text.size()) == (ssize_t) text.size();
    ::close (descriptor);
    return written;
}

// A mount namespace for this (single-threaded, just forked) process: directly where it is
// privileged to make one, otherwise inside a user namespace of its own where it is root.
bool enterOwnMountNamespace()
{
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    if (::unshare (CLONE_NEWNS) != 0)
    {
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        if (! writeText ("/proc/self/setgroups", "deny")
            || ! writeText ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1")
            || ! writeText ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1"))
            return false;
    }
    // Mounts made here must not reach the namespace this one was copied from.
    return ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
} // namespace

std::optional<std::vector<std::string>> onSmallDisk (const juce::File& folder, int kilobytes,
                                                     const std::function<std::vector<std::string>()>& work)
{
    int lines[2];
    if (::pipe (lines) != 0)
        return std::nullopt;
    const auto child = ::fork();
    if (child == 0)
    {
        ::close (lines[0]);
        const auto size = "size=" + std::to_string (kilobytes) + "k";
        if (! enterOwnMountNamespace()
            || ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str())
                != 0)
            ::_exit (unavailable);
        for (const auto& line : work())
        {
            const auto text = line + "\n";
            (void) ::write (lines[1], text.data(), text.size());
        }
        ::_exit (0);
    }
    ::close (lines[1]);
    std::string told;
    char buffer[1024];
    for (ssize_t got; (got = ::read (lines[0], buffer, sizeof (buffer))) != 0;)
        if (got > 0)
            told.append (buffer, (size_t) got);
        else if (errno != EINTR)
            break;
    ::close (lines[0]);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {}
    if (WIFEXITED (status) && WEXITSTATUS (status) == unavailable)
        return std::nullopt;
    std::vector<std::string> failures;
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        failures.push_back ("the child process ended abnormally (status " + std::to_string (status) + ")");
    for (const auto& line : juce::StringArray::fromLines (told))
        if (line.isNotEmpty())
            failures.push_back (line.toStdString());
    return failures;
}

void fillDisk (const juce::File& folder)
{
    const int descriptor = ::open (folder.getChildFile ("filler").getFullPathName().toRawUTF8(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::vector<char> block (4096, 'f');
    while (descriptor >= 0 && ::write (descriptor, block.data(), block.size()) > 0)
    {}
    // The last pages, a byte at a time.
    while (descriptor >= 0 && ::write (descriptor, block.data(), 1) > 0)
    {}
    if (descriptor >= 0)
        ::close (descriptor);
}
} // namespace testing_support
#endif
