#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Whole files, read and written safely: every file the product reads but did not just write (the
// settings, presets, states and audio from files) goes through readWholeFile, and every file it
// keeps for the user (settings, presets) is written through writeWholeFile or a StagedFile.
//
// Reading takes only a regular file, and only one within a size limit: the file is opened without
// blocking (a FIFO or a device would block the open or never end), what it is and its size come
// from the open file (a path may be replaced meanwhile), and no more than the limit is ever read.
//
// Writing is whole or not at all: the bytes go to a new file beside the target, every write, the
// flush to the disk and the close are checked, and only a complete file is renamed over the
// target. A full disk, a read-only target or a folder that cannot be written leaves the target as
// it was and says why. A target that is a link is written through the link: the file it names is
// replaced, and the link stays.
namespace family
{
struct FileRead
{
    enum class Outcome
    {
        read,
        missing,    // nothing at the path (or a link to nothing)
        notRegular, // a folder, a FIFO, a device, a socket
        tooLarge,
        unreadable // no permission, or the read failed
    };

    Outcome outcome = Outcome::missing;
    juce::MemoryBlock bytes; // the whole file, when read
    int systemError = 0;     // errno of the failure, where there was one

    bool wasRead() const noexcept { return outcome == Outcome::read; }
    // Why the file was not read, as the end of a sentence ("it is not a regular file").
    juce::String reason() const;
};

// The whole of `file`, when it is a regular file of at most `largestSize` bytes.
FileRead readWholeFile (const juce::File& file, juce::int64 largestSize);

// The file `file` names after following every link (as far as the links lead when the last one
// names nothing yet); `file` itself when it is no link.
juce::File throughLinks (const juce::File& file);

// Whether writing `target` would replace a file that is not to be changed: one this process may
// not write, or one whose mode lets nobody write it (which is how a user marks a file read-only,
// and which counts for root too).
bool isReadOnly (const juce::File& target);

// A complete new version of a file, written beside it and not yet in its place. Several can be
// prepared first and then committed together, so that a failure in any leaves every target as
// it was.
class StagedFile
{
public:
    StagedFile (const juce::File& target, const void* data, size_t size);
    ~StagedFile(); // removes the new file unless it was committed
    StagedFile (const StagedFile&) = delete;
    StagedFile& operator= (const StagedFile&) = delete;

    // Whether the new file is complete on the disk; otherwise error() says why not.
    bool isReady() const noexcept { return ready; }
    const juce::String& error() const noexcept { return why; }

    // Renames the new file over the target; false, and the target as it was, when that fails.
    bool commit();

private:
    void fail (const juce::String& reason);

    juce::File target, temporary;
    bool ready = false;
    juce::String why;
};

// Writes `size` bytes as the whole of `target`; false, the target as it was and a reason in
// `error` (the end of a sentence: "the disk is full") otherwise.
bool writeWholeFile (const juce::File& target, const void* data, size_t size, juce::String& error);

// For tests: while one lives, every write through this layer in this process fails as it would on
// a full disk, after `bytesThatFit` bytes in all have been written.
class ScopedFullDisk
{
public:
    explicit ScopedFullDisk (juce::int64 bytesThatFit = 0);
    ~ScopedFullDisk();
    ScopedFullDisk (const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator= (const ScopedFullDisk&) = delete;
};
} // namespace family
