#pragma once

// The POSIX calls some cases make their fixtures with: FIFOs, symbolic and hard links, modes.
// Windows has no FIFOs or POSIX links: there those calls fail (ENOSYS), so a case that needs one
// fails rather than passes unseen, and such cases are left out by name on Windows
// (tests/windows-left-out.txt). chmod and stat are the C library's there, which know only
// read-only and no links.
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <cerrno>

inline int mkfifo (const char*, int)
{
    errno = ENOSYS;
    return -1;
}

inline int symlink (const char*, const char*)
{
    errno = ENOSYS;
    return -1;
}

inline int link (const char*, const char*)
{
    errno = ENOSYS;
    return -1;
}

// With no links to see through, lstat is stat.
inline int lstat (const char* path, struct stat* status) { return stat (path, status); }

// No one is root there: the cases that skip what root may do run in full.
inline int geteuid() { return 1000; }
#endif
