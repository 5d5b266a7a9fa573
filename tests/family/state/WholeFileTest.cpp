#include "family/state/WholeFile.h"
#include "support/PosixFiles.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using family::FileRead;

namespace
{
class WholeFile : public ::testing::Test
{
protected:
    testing_support::ScopedTemporaryHome home { "zu-wholefile" };
    juce::File folder = home.folder();

    juce::File fileWith (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Every name in the folder: a write that failed leaves nothing of its own behind.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry :
             folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*",
                                    juce::File::FollowSymlinks::no))
            names.add (entry.getFileName());
        for (const auto& entry :
             folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
            names.add (entry.getFileName());
        names.sort (false);
        return names;
    }
};

bool isRoot() { return ::geteuid() == 0; }
} // namespace

// Whatever is at the path, the read ends at once (a FIFO or a device is never opened for
// waiting, nor read to an end that never comes) with the file or the reason it is not read.
TEST_F (WholeFile, ReadsOnlyARegularFileWithinTheLimit)
{
    const auto plain = fileWith ("plain", "twelve bytes");
    const auto big = fileWith ("big", juce::String::repeatedString ("x", 101));
    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto locked = fileWith ("locked", "locked away");
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    folder.getChildFile ("folder").createDirectory();
    const auto link = [this] (const char* name, const juce::String& to)
    {
        const auto at = folder.getChildFile (name);
        EXPECT_EQ (::symlink (to.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
        return at;
    };

    const struct
    {
        juce::File file;
        FileRead::Outcome outcome;
        const char* bytes;
    } cases[] = {
        { plain, FileRead::Outcome::read, "twelve bytes" },
        { link ("link to the file", "plain"), FileRead::Outcome::read, "twelve bytes" },
        { folder.getChildFile ("missing"), FileRead::Outcome::missing, "" },
        { link ("link to nothing", "missing"), FileRead::Outcome::missing, "" },
        { plain.getChildFile ("below a file"), FileRead::Outcome::missing, "" },
        { big, FileRead::Outcome::tooLarge, "" },
        { fifo, FileRead::Outcome::notRegular, "" },
        { link ("link to a FIFO", "fifo"), FileRead::Outcome::notRegular, "" },
        { link ("zero", "/dev/zero"), FileRead::Outcome::notRegular, "" },
        { juce::File ("/dev/urandom"), FileRead::Outcome::notRegular, "" },
        { folder.getChildFile ("folder"), FileRead::Outcome::notRegular, "" },
        { link ("loop", "loop"), FileRead::Outcome::unreadable, "" },
        // Mode 000 stops a user; root reads it, as every root program does.
        { locked, isRoot() ? FileRead::Outcome::read : FileRead::Outcome::unreadable, isRoot() ? "locked away" : "" },
    };
    for (const auto& c : cases)
    {
        const auto read = family::readWholeFile (c.file, 100);
        EXPECT_EQ (read.outcome, c.outcome) << c.file.getFullPathName();
        EXPECT_EQ (read.bytes.toString(), juce::String (c.bytes)) << c.file.getFullPathName();
        EXPECT_EQ (read.wasRead(), read.reason().isEmpty()) << c.file.getFullPathName();
    }
    EXPECT_EQ (family::readWholeFile (big, 101).bytes.getSize(), 101u) << "the limit itself is allowed";
}

TEST_F (WholeFile, AWriteReplacesTheWholeFileAndKeepsItsMode)
{
    const auto file = fileWith ("settings", "old");
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0640), 0);
    juce::String error;
    ASSERT_TRUE (family::writeWholeFile (file, "new content", 11, error)) << error;
    EXPECT_EQ (file.loadFileAsString(), "new content");
    struct stat status
    {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0640u);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("settings"));

    const auto fresh = folder.getChildFile ("fresh");
    ASSERT_TRUE (family::writeWholeFile (fresh, "", 0, error)) << error;
    EXPECT_TRUE (fresh.existsAsFile()) << "an empty file is a file, not a deletion";
}

// The file a link names is replaced; the link stays a link. A link to a link works the same.
TEST_F (WholeFile, AWriteGoesThroughLinksToTheirTarget)
{
    const auto target = fileWith ("target", "old");
    const auto link = folder.getChildFile ("link"), linkToLink = folder.getChildFile ("link to link");
    ASSERT_EQ (::symlink ("target", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (link.getFullPathName().toRawUTF8(), linkToLink.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (family::throughLinks (linkToLink), target);

    juce::String error;
    ASSERT_TRUE (family::writeWholeFile (linkToLink, "new", 3, error)) << error;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (linkToLink.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A link to nothing yet: the file is made where it points.
    const auto dangling = folder.getChildFile ("dangling");
    ASSERT_EQ (::symlink ("made later", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (family::writeWholeFile (dangling, "made", 4, error)) << error;
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_EQ (folder.getChildFile ("made later").loadFileAsString(), "made");
}

// What is not to be written stays exactly as it is, with one reason; as root too, for whom a
// mode without any write permission is what marks a file read-only.
TEST_F (WholeFile, RefusesWhatIsNotToBeWrittenAndChangesNothing)
{
    const auto readOnly = fileWith ("read-only", "keep me");
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    const auto zero = folder.getChildFile ("zero");
    ASSERT_EQ (::symlink ("/dev/null", zero.getFullPathName().toRawUTF8()), 0);
    folder.getChildFile ("a folder").createDirectory();

    const struct
    {
        juce::File file;
        const char* reason;
    } cases[] = {
        { readOnly, "it is read-only" },
        { zero, "it is not a regular file" },
        { folder.getChildFile ("a folder"), "it is not a regular file" },
        { folder.getChildFile ("no such folder/file"), "its folder is missing" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (family::writeWholeFile (c.file, "new", 3, error)) << c.file.getFullPathName();
        EXPECT_EQ (error, c.reason) << c.file.getFullPathName();
    }
    EXPECT_EQ (readOnly.loadFileAsString(), "keep me");
    EXPECT_TRUE (zero.isSymbolicLink());
    EXPECT_EQ (namesInFolder(), juce::StringArray ("a folder", "read-only", "zero"));
}

// A disk that fills up part way: the old file stays whole, the part written goes, the write says so.
TEST_F (WholeFile, AFullDiskLeavesTheOldFileWhole)
{
    const auto file = fileWith ("preset", "the old preset");
    for (const juce::int64 fits : { 0, 1, 1000 })
    {
        const family::ScopedFullDisk full (fits);
        juce::String error;
        const juce::String content = juce::String::repeatedString ("new ", 1000);
        EXPECT_FALSE (family::writeWholeFile (file, content.toRawUTF8(), (size_t) content.length(), error)) << fits;
        EXPECT_EQ (error, "the disk is full");
        EXPECT_EQ (file.loadFileAsString(), "the old preset");
        EXPECT_EQ (namesInFolder(), juce::StringArray ("preset"));
    }
    juce::String error;
    EXPECT_TRUE (family::writeWholeFile (file, "after", 5, error)) << "the disk has room again";

    // Two staged files commit together or, when either cannot be written, neither does.
    const auto other = fileWith ("other", "the other");
    {
        const family::ScopedFullDisk full (3);
        family::StagedFile first (file, "abc", 3), second (other, "def", 3);
        EXPECT_TRUE (first.isReady());
        EXPECT_FALSE (second.isReady());
    }
    EXPECT_EQ (file.loadFileAsString(), "after");
    EXPECT_EQ (other.loadFileAsString(), "the other");
    EXPECT_EQ (namesInFolder(), juce::StringArray ("other", "preset"));
}
