/*
 * Checks that presets written to disk come back as they were and that a failed save leaves the
 * earlier preset alone. Helpers build a state holding one feedback value, turn it into bytes and
 * wrap those as a preset; that value then tells which save a file holds. The first two tests work
 * on bytes in memory, the later ones through a library over a temporary folder. Folder and library
 * are shared by the steps of one test, so their order matters: presets are saved first, then
 * listed, read, renamed or written over. Failures are provoked with damaged bytes, odd kinds of
 * file, a failing mirror and a full disk.
 */
#include "family/state/PresetLibrary.h"
#include "family/state/PresetFile.h"
#include "family/state/WholeFile.h"
#include "support/PosixFiles.h"
#include "support/SmallDisk.h"
#include "support/TemporaryHome.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <thread>

namespace
{
// Must stay 32 characters long: the tests read it back as 32 characters from byte 8 of a preset,
// and the size sums count on it.
const juce::String classId = "ABCDEF019182FAEB5A6F6C74446C7931";
const juce::Identifier stateType { "STATE" };

// The values used are small whole numbers, which survive the trip through XML text exactly, so the
// tests can compare floats with == after a read.
juce::ValueTree sound (float feedback)
{
    juce::ValueTree state (stateType);
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "feedback", nullptr).setProperty ("value", feedback, nullptr);
    state.appendChild (param, nullptr);
    return state;
}

// An invalid tree, which is what a failed read returns, has no such child and gives 0 here. No
// test saves 0, so a failed read cannot pass for a saved value.
float feedbackIn (const juce::ValueTree& state)
{
    return (float) state.getChildWithProperty ("id", "feedback").getProperty ("value");
}

// Needs a valid tree: createXml gives a null pointer for an invalid one, and it is dereferenced
// unchecked.
juce::MemoryBlock binaryOf (const juce::ValueTree& state)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), bytes);
    return bytes;
}

// The test framework builds a new fixture for each test, so no preset carries over from one to the
// next.
struct PresetLibraryTest : ::testing::Test
{
    // The members depend on each other in this order: folder comes from home, home from
    // temporaryHome, and library takes folder. C++ initialises them as declared, so moving one up
    // would make it use another before it exists. They are destroyed the other way round, the
    // library before its temporary home.
    testing_support::ScopedTemporaryHome temporaryHome { "zu-presets" };
    juce::File home = temporaryHome.folder();
    juce::File folder = home.getChildFile ("presets");
    family::PresetLibrary library { folder, classId, stateType };

    // For names not yet taken: replacing is off, so a second save of the same name fails here with
    // Saved::exists. The assertion leaves only this helper, and the calling test runs on after a
    // failure.
    void save (const juce::String& name, float feedback)
    {
        juce::String error;
        ASSERT_EQ (library.save (name, sound (feedback), false, error), family::PresetLibrary::Saved::saved) << error;
    }
};

TEST (PresetFile, HoldsThePluginStateWithTheWrappersTrailerAndReadsItBack)
{
    const auto state = binaryOf (sound (42.0f));
    const auto file = family::writeVst3Preset (classId, state);
    const auto* bytes = static_cast<const char*> (file.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VST3");
    EXPECT_EQ (juce::String (bytes + 8, 32), classId);
    // Header, the component chunk (state, then 16 bytes and the trailer's name), the list.
    EXPECT_EQ (file.getSize(), 48 + state.getSize() + 16 + 15 + 8 + 2 * 20);

    juce::String error;
    // The component chunk is 31 bytes longer than the state, so equality below also shows that the
    // reader takes the trailer off again.
    const auto read = family::readVst3Preset (file, classId, error);
    ASSERT_TRUE (read.has_value()) << error;
    EXPECT_EQ (*read, state);
}

TEST (PresetFile, RefusesWhatIsNotAWholePresetOfThisPlugin)
{
    const auto good = family::writeVst3Preset (classId, binaryOf (sound (1.0f)));
    // Works on a copy, so each case differs from the good preset in one byte and the cases don't
    // affect each other.
    auto withByte = [&] (std::size_t at, char value)
    {
        auto copy = good;
        static_cast<char*> (copy.getData())[at] = value;
        return copy;
    };
    auto cut = [&] (std::size_t size) { return juce::MemoryBlock (good.getData(), size); };
    // The list is the last 8 + 2 * 20 = 48 bytes, so this is where it starts. The size check in
    // the test before pins the same layout; a third entry in the list would shift this and the
    // cases built on it.
    const std::size_t listAt = good.getSize() - 48;
    // Byte 39 is the last of the class id (8 + 32 - 1), and byte 45 lies in the list offset that
    // fills the header's end, 40 to 47. In the list, listAt + 8 is the first letter of the first
    // entry's id; 4 + 1 further on is the second byte of that entry's offset, where 0x7f moves the
    // chunk by some 32,000 bytes, far past the end of so small a file.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "empty", {}, "not a VST3 preset" },
        { "another format", juce::MemoryBlock ("RIFF0000WAVEfmt ", 16), "not a VST3 preset" },
        { "another plug-in", withByte (39, '0'), "another plug-in" },
        { "cut before the list", cut (listAt), "list of chunks is missing" },
        { "cut inside the list", cut (good.getSize() - 10), "damaged" },
        { "list offset beyond the end", withByte (45, 0x7f), "list of chunks is missing" },
        { "chunk beyond the list", withByte (listAt + 8 + 4 + 1, 0x7f), "outside the file" },
        { "no component chunk", withByte (listAt + 8, 'X'), "no plug-in state" },
    };
    // The reason is compared as well as the refusal: without it a case could be turned away by an
    // earlier check and the one it was made for would go untested.
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (family::readVst3Preset (c.bytes, classId, error).has_value()) << c.what;
        EXPECT_TRUE (error.contains (c.reason)) << c.what << ": " << error;
    }
}

TEST_F (PresetLibraryTest, SavesListsReadsRenamesAndDeletes)
{
    save ("Vocal Throw", 40.0f);
    save ("ambient wash", 70.0f);
    auto listed = library.list();
    ASSERT_EQ (listed.size(), 2u);
    // A plain comparison of characters would put "Vocal Throw" first, since capital V sorts before
    // small a.
    EXPECT_EQ (listed[0].name, "ambient wash"); // by name, whatever the case
    EXPECT_EQ (listed[1].name, "Vocal Throw");
    EXPECT_EQ (listed[1].file, folder.getChildFile ("Vocal Throw.vstpreset"));

    juce::String error;
    EXPECT_EQ (feedbackIn (library.read (listed[1].file, error)), 40.0f);

    ASSERT_TRUE (library.rename (listed[1], "Lead Throw", error)) << error;
    // The entry is a snapshot from before the rename and still names the old file, which is why it
    // can show that the file is gone. The list has to be fetched again to see the new name.
    EXPECT_FALSE (listed[1].file.exists());
    listed = library.list();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[1].name, "Lead Throw");
    EXPECT_EQ (feedbackIn (library.read (listed[1].file, error)), 40.0f);
    EXPECT_FALSE (library.rename (listed[0], "Lead Throw", error)) << "renamed over another preset";

    // This also shows that the refused rename above left its source in place: the entry still
    // names a file that can be removed.
    ASSERT_TRUE (library.remove (listed[0], error));
    ASSERT_EQ (library.list().size(), 1u);
    EXPECT_EQ (library.list()[0].name, "Lead Throw");
}

TEST_F (PresetLibraryTest, ReplacesAnExistingPresetOnlyWhenAsked)
{
    save ("Throw", 40.0f);
    juce::String error;
    // Saved::exists is kept apart from Saved::failed, so a caller can ask the user and then call
    // again with replacing on, as two lines further down.
    EXPECT_EQ (library.save ("Throw", sound (90.0f), false, error), family::PresetLibrary::Saved::exists);
    EXPECT_EQ (feedbackIn (library.read (library.fileFor ("Throw"), error)), 40.0f);
    EXPECT_EQ (library.save ("Throw", sound (90.0f), true, error), family::PresetLibrary::Saved::saved);
    EXPECT_EQ (feedbackIn (library.read (library.fileFor ("Throw"), error)), 90.0f);
}

TEST_F (PresetLibraryTest, KeepsAnyNameButMakesAFileNameOfIt)
{
    // A juce::String made straight from a const char* expects plain ASCII, so text with other
    // characters has to go through CharPointer_UTF8.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const auto e = utf8 ("\xc3\xa9"), note = utf8 ("\xe2\x99\xaa");
    // Separators, quotes, control characters and a leading dot each become an underscore; later
    // dots stay. In "../../etc/passwd" the first dot and all three slashes change, which gives
    // "_._.._etc_passwd". The cut counts bytes: 66 three-byte notes take 198, and a 67th would end
    // at 201, so it is dropped whole. Different names can share a stem, as "a/b" and "a:b" both
    // give "a_b".
    const struct
    {
        juce::String name, stem;
    } cases[] = {
        { "AC/DC \"Back\" in: Black?", "AC_DC _Back_ in_ Black_" },
        { ".hidden", "_hidden" },
        { "..hidden", "_.hidden" },
        { ".", "_" },
        { "../../etc/passwd", "_._.._etc_passwd" },
        { "tab\there", "tab_here" },
        { utf8 ("Caf\xc3\xa9 \xe2\x99\xaa"), utf8 ("Caf\xc3\xa9 \xe2\x99\xaa") },
        // Cut to 200 bytes, between characters: 100 two-byte ones, 66 three-byte ones.
        { juce::String::repeatedString ("x", 400), juce::String::repeatedString ("x", 200) },
        { juce::String::repeatedString (e, 150), juce::String::repeatedString (e, 100) },
        { juce::String::repeatedString (note, 80), juce::String::repeatedString (note, 66) },
        { "x" + juce::String::repeatedString (" ", 199) + "yz", "x" }, // no space left at the end
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (family::PresetLibrary::fileStemFor (c.name), c.stem) << c.name;
        // The parent must be the preset folder itself, so no name, not even one with "../" in it,
        // can lead to a file elsewhere.
        EXPECT_EQ (library.fileFor (c.name).getParentDirectory(), folder) << c.name;
    }
    save ("AC/DC \"Back\" in: Black?", 10.0f);
    // The slash and quotes come back in the listed name though the file name has lost them, so the
    // list cannot be taking its names from the file names.
    ASSERT_EQ (library.list().size(), 1u);
    EXPECT_EQ (library.list()[0].name, "AC/DC \"Back\" in: Black?");
}

// A long name of many-byte characters saves and lists whole (renamed too, into the same cut file
// name); a name of white space alone is refused and writes nothing.
TEST_F (PresetLibraryTest, SavesLongNamesWholeAndRefusesBlankOnes)
{
    const auto longName = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaa")), 90);
    // Guards the test itself: 90 notes of 3 bytes are 270, more than the 255 bytes that common
    // file systems allow in a file name. A shorter name would prove nothing here.
    ASSERT_GT (longName.getNumBytesAsUTF8(), 255u);
    save (longName, 30.0f);
    ASSERT_EQ (library.list().size(), 1u);
    EXPECT_EQ (library.list()[0].name, longName);
    juce::String error;
    // Both names are cut to the same 66 notes, so the target file is the preset's own. The refusal
    // to rename over another preset must not strike in this case.
    ASSERT_TRUE (library.rename (library.list()[0], longName + "!", error)) << error;
    EXPECT_EQ (library.list()[0].name, longName + "!");

    for (const auto* blank : { "", "   ", "\t \n" })
    {
        // Replacing is on, so the refusal can only be about the name and not about a file already
        // there.
        EXPECT_EQ (library.save (blank, sound (1.0f), true, error), family::PresetLibrary::Saved::failed) << blank;
        EXPECT_EQ (error, "A preset needs a name");
        EXPECT_FALSE (library.rename (library.list()[0], blank, error)) << blank;
    }
    ASSERT_EQ (library.list().size(), 1u);
    EXPECT_EQ (library.list()[0].name, longName + "!");
    EXPECT_FALSE (library.fileFor ("   ").exists());
}

TEST_F (PresetLibraryTest, LeavesDamagedAndForeignFilesOutOfTheList)
{
    save ("Good", 20.0f);
    folder.getChildFile ("Noise.vstpreset").replaceWithText ("not a preset at all");
    // A whole preset in every respect but its class id, so the list has to compare ids and not
    // just check the format.
    folder.getChildFile ("Other.vstpreset")
        .replaceWithData (
            family::writeVst3Preset ("0123456789ABCDEF0123456789ABCDEF", binaryOf (sound (1.0f))).getData(),
            family::writeVst3Preset ("0123456789ABCDEF0123456789ABCDEF", binaryOf (sound (1.0f))).getSize());
    // The preset around it is well formed and the length of 5 matches what follows, "<STA" and the
    // literal's closing zero. Only parsing the XML can find this one out.
    const auto badXml = family::writeVst3Preset (classId, juce::MemoryBlock ("VC2!\x05\0\0\0<STA", 13));
    folder.getChildFile ("Broken.vstpreset").replaceWithData (badXml.getData(), badXml.getSize());
    folder.getChildFile ("Empty.vstpreset").create();

    const auto listed = library.list();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "Good");
    // The list drops these files without a word; reading one directly is what gives the reason,
    // with the file's name in front.
    for (const auto* name : { "Noise", "Other", "Broken", "Empty" })
    {
        juce::String error;
        EXPECT_FALSE (library.read (folder.getChildFile (juce::String (name) + ".vstpreset"), error).isValid());
        EXPECT_TRUE (error.startsWith ("\"" + juce::String (name) + ".vstpreset\" cannot be used: ")) << error;
    }
}

// A file where the folder should be stops root as well as anyone.
TEST_F (PresetLibraryTest, AFolderThatCannotBeMadeGivesAReasonAndLosesNothing)
{
    ASSERT_TRUE (home.getChildFile ("blocked").replaceWithText ("a file, not a folder"));
    // The folder's parent is an ordinary file, so creating the folder must fail whatever the
    // permissions.
    family::PresetLibrary blocked { home.getChildFile ("blocked/presets"), classId, stateType };
    juce::String error;
    EXPECT_EQ (blocked.save ("Throw", sound (1.0f), false, error), family::PresetLibrary::Saved::failed);
    EXPECT_TRUE (error.startsWith ("Cannot save in " + home.getChildFile ("blocked/presets").getFullPathName()))
        << error;
    EXPECT_EQ (home.getChildFile ("blocked").loadFileAsString(), "a file, not a folder");
    // A folder that isn't there counts as an empty library, not as an error.
    EXPECT_TRUE (blocked.list().empty());
}

TEST_F (PresetLibraryTest, TwoSavingAtOnceLeaveOneWholeFileAndNoLeftovers)
{
    // Puts a whole preset there before the threads start, so that the reading loop finds one from
    // its first round on.
    save ("Shared", 1.0f);
    // Each thread has its own error string; the library object is the only thing they share.
    // Results are not checked here, the value read at the end stands for them.
    auto saveMany = [this] (float feedback)
    {
        juce::String error;
        for (int i = 0; i < 200; ++i)
            library.save ("Shared", sound (feedback), true, error);
    };
    std::thread first (saveMany, 10.0f), second (saveMany, 20.0f);
    for (int i = 0; i < 200; ++i)
    {
        juce::String error;
        const auto state = library.read (library.fileFor ("Shared"), error);
        // Has to hold in every round, also in the middle of a save: a reader may see the old
        // preset or the new one, but never a missing or half-written file.
        ASSERT_TRUE (state.isValid()) << error;
    }
    first.join();
    second.join();
    juce::String error;
    const auto last = feedbackIn (library.read (library.fileFor ("Shared"), error));
    // Both threads have finished, so the 1 saved at the start must be gone; finding it would mean
    // that none of the 400 saves got through.
    EXPECT_TRUE (last == 10.0f || last == 20.0f) << last;
    // Counted without hidden files and then with them, so that a temporary file with a hidden name
    // is caught by the second count.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary file stayed";
}
} // namespace

// Whatever is in the folder under a preset's name, the list and the read end at once (no FIFO is
// waited on, no device read to its end), an odd file is left out with one line saying why, and a
// save over it changes nothing. Mode 000 does not stop root from reading; no write permission at
// all stops a save for root too.
TEST_F (PresetLibraryTest, WhateverIsInTheFolderNothingHangsAndNothingIsLost)
{
    save ("Good", 20.0f);
    const auto bytesOf = [] (const juce::ValueTree& state)
    { return family::writeVst3Preset (classId, binaryOf (state)); };
    const auto at = [this] (const char* stem) { return folder.getChildFile (juce::String (stem) + ".vstpreset"); };
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const auto whole = bytesOf (sound (30.0f));
    // Reading this to its end would never finish. The FIFO below is as bad in another way: opening
    // one to read normally waits until someone opens it to write.
    ASSERT_EQ (::symlink ("/dev/zero", path (at ("Zero")).c_str()), 0);
    // The target is relative and so is looked up in the link's own folder, where "Good" was saved
    // above.
    ASSERT_EQ (::symlink ("Good.vstpreset", path (at ("Linked")).c_str()), 0);
    ASSERT_EQ (::mkfifo (path (at ("Fifo")).c_str(), 0644), 0);
    ASSERT_TRUE (at ("Folder").createDirectory().wasOk());
    ASSERT_TRUE (at ("Locked").replaceWithData (whole.getData(), whole.getSize()));
    ASSERT_EQ (::chmod (path (at ("Locked")).c_str(), 0), 0);
    ASSERT_TRUE (at ("ReadOnly").replaceWithData (whole.getData(), whole.getSize()));
    ASSERT_EQ (::chmod (path (at ("ReadOnly")).c_str(), 0444), 0);
    // Takes 30 of the list's 48 bytes. The header still points to where the list begins, but its
    // entries are no longer complete.
    ASSERT_TRUE (at ("Cut").replaceWithData (whole.getData(), whole.getSize() - 30));
    ASSERT_TRUE (at ("Huge").replaceWithData (whole.getData(), whole.getSize()));
    // The cast comes before the shift and is needed: 5 << 30 is 5,368,709,120, too much for a
    // 32-bit int.
    ASSERT_EQ (::truncate (path (at ("Huge")).c_str(), (off_t) 5 << 30), 0); // sparse

    const bool root = ::geteuid() == 0;
    // Being read and being saved over are separate questions. "ReadOnly" can be read but not
    // replaced, while "Cut" and "Huge" are useless as presets but are regular, writable files, so
    // a save may replace them.
    const struct
    {
        const char* stem;
        bool listed;
        const char* reason;    // why it is not read
        const char* saveError; // why a save over it fails; none: it is saved
    } cases[] = {
        { "Zero", false, "it is not a regular file", "it is not a regular file" },
        { "Linked", true, "", "" },
        { "Fifo", false, "it is not a regular file", "it is not a regular file" },
        { "Folder", false, "it is not a regular file", "it is not a regular file" },
        { "Locked", root, root ? "" : "it cannot be read", "it is read-only" },
        { "ReadOnly", true, "", "it is read-only" },
        { "Cut", false, "its list of chunks", "" },
        { "Huge", false, "it is too large to be a preset", "" },
    };
    // One call lists the folder with all the odd files in it, so a single bad entry must not hold
    // up or spoil the rest.
    const auto listed = testing_support::withinTimeLimit ("the list", [this] { return library.list(); });
    for (const auto& c : cases)
    {
        const auto file = at (c.stem);
        // Compared by path, so the link has to be listed as itself and not only as the preset it
        // points to.
        const auto found = std::any_of (listed.begin(), listed.end(), [&] (const auto& p) { return p.file == file; });
        EXPECT_EQ (found, c.listed) << c.stem;
        const auto [state, error] = testing_support::withinTimeLimit (c.stem,
                                                                      [this, file]
                                                                      {
                                                                          juce::String why;
                                                                          auto read = library.read (file, why);
                                                                          return std::pair (read, why);
                                                                      });
        EXPECT_EQ (state.isValid(), c.listed) << c.stem;
        if (! c.listed)
        {
            EXPECT_TRUE (error.startsWith ("\"" + file.getFileName() + "\" cannot be used: ")) << error;
        }
        EXPECT_TRUE (error.contains (c.reason)) << c.stem << ": " << error;
    }

    // A save over each: what is not to be replaced stays as it is, with one line; a link is saved
    // through, to the preset it names.
    for (const auto& c : cases)
    {
        // The stems contain nothing that has to be replaced in a file name, so saving under c.stem
        // lands on this very file.
        const auto file = at (c.stem);
        const bool wasLink = file.isSymbolicLink();
        // Measured at the far end of a link, where a write through it would show, and before the
        // save so that there is something to compare with.
        const auto sizeBefore = juce::File (family::throughLinks (file)).getSize();
        juce::String error;
        const auto saved = testing_support::withinTimeLimit (
            c.stem, [&] { return library.save (c.stem, sound (60.0f), true, error); });
        // A save that put a new file at the link's own path would leave a regular file here and
        // cut the tie to "Good".
        EXPECT_EQ (file.isSymbolicLink(), wasLink) << c.stem;
        if (juce::String (c.saveError).isEmpty())
        {
            EXPECT_EQ (saved, family::PresetLibrary::Saved::saved) << c.stem << ": " << error;
            EXPECT_EQ (feedbackIn (library.read (file, error)), 60.0f) << c.stem;
        }
        else
        {
            EXPECT_EQ (saved, family::PresetLibrary::Saved::failed) << c.stem;
            EXPECT_EQ (error, "Cannot save in " + folder.getFullPathName() + " (" + c.saveError + ")") << c.stem;
            EXPECT_EQ (juce::File (family::throughLinks (file)).getSize(), sizeBefore) << c.stem;
        }
    }
    juce::String error;
    EXPECT_EQ (feedbackIn (library.read (at ("Good"), error)), 60.0f) << "saved through the link";
    ::chmod (path (at ("Locked")).c_str(), 0644);
    ::chmod (path (at ("ReadOnly")).c_str(), 0644);
}

namespace
{
// The other format's copy, failing when told to, as a full disk would make it.
struct FailingMirror : family::PresetMirror
{
    // Starts out failing; the test clears it later to let the same mirror succeed.
    bool fails = true;
    int writes = 0;
    // Keeps nothing of what it is given. Each call is counted, failed ones too, and the error is
    // set only on failure; the library hands that text on to whoever called save.
    bool write (const juce::String&, const juce::String&, const juce::ValueTree&, juce::String& error) override
    {
        ++writes;
        if (fails)
            error = "Cannot save the copy (the disk is full)";
        return ! fails;
    }
    void remove (const juce::String&) override {}
};
} // namespace

// A full disk: a new preset is not written at all, one saved over keeps its old values and its
// name, the failure says why, and no part of a file is left in the folder. The same when the
// other format's copy is what does not fit: both formats keep the preset before.
TEST_F (PresetLibraryTest, AFullDiskKeepsThePresetBeforeInEveryFormat)
{
    save ("Kept", 25.0f);
    const auto before = library.fileFor ("Kept").getSize();
    // With 0 nothing fits at all; with 100 a write can start but not finish, since a preset takes
    // 48 + 31 + 48 = 127 bytes besides its state. The second case is the one that could leave part
    // of a file.
    for (const juce::int64 fits : { 0, 100 })
    {
        // Lives for one round of the loop, so the disk is back to normal before the list and the
        // reads below.
        const family::ScopedFullDisk full (fits);
        juce::String error;
        EXPECT_EQ (library.save ("Kept", sound (75.0f), true, error), family::PresetLibrary::Saved::failed);
        EXPECT_EQ (error, "Cannot save in " + folder.getFullPathName() + " (the disk is full)");
        EXPECT_EQ (library.save ("Fresh", sound (75.0f), false, error), family::PresetLibrary::Saved::failed);
    }
    const auto listed = library.list();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "Kept");
    EXPECT_EQ (library.fileFor ("Kept").getSize(), before);
    juce::String error;
    EXPECT_EQ (feedbackIn (library.read (listed[0].file, error)), 25.0f);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a part file stayed";

    auto mirror = std::make_unique<FailingMirror>();
    // Taken before the pointer is moved away: from then on the library owns the mirror, and this
    // reference is the test's only hold on it.
    auto& copy = *mirror;
    library.setMirror (std::move (mirror));
    EXPECT_EQ (library.save ("Kept", sound (75.0f), true, error), family::PresetLibrary::Saved::failed);
    EXPECT_EQ (error, "Cannot save the copy (the disk is full)");
    EXPECT_EQ (library.save ("Fresh", sound (75.0f), false, error), family::PresetLibrary::Saved::failed);
    // One call for each save, which shows that both got as far as the mirror and failed there, not
    // earlier.
    EXPECT_EQ (copy.writes, 2);
    EXPECT_EQ (feedbackIn (library.read (library.fileFor ("Kept"), error)), 25.0f);
    EXPECT_FALSE (library.fileFor ("Fresh").exists());
    copy.fails = false;
    // The earlier failures must leave nothing behind that stands in the way of a later save.
    EXPECT_EQ (library.save ("Kept", sound (75.0f), true, error), family::PresetLibrary::Saved::saved) << error;
    EXPECT_EQ (feedbackIn (library.read (library.fileFor ("Kept"), error)), 75.0f);
}

// The same on a real file system that fills up: a tmpfs of its own, in a child process.
TEST_F (PresetLibraryTest, AFullFileSystemKeepsThePresetBefore)
{
    // The folder has to exist first, as the small file system is mounted on it.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto failures = testing_support::onSmallDisk (
        folder, 64,
        [this]
        {
            // Test assertions made in a child process would not be counted in this one, so the
            // checks gather their failures as text and hand them back.
            std::vector<std::string> wrong;
            const auto check = [&wrong] (bool ok, const char* what)
            {
                if (! ok)
                    wrong.push_back (what);
            };
            juce::String error;
            check (library.save ("Kept", sound (25.0f), false, error) == family::PresetLibrary::Saved::saved,
                   "saved before");
            const auto before = library.fileFor ("Kept").getSize();
            // Comes after the first save and after its size is taken: "Kept" needs the room, and
            // its size has to be known to compare with later.
            testing_support::fillDisk (folder);
            check (library.save ("Kept", sound (75.0f), true, error) == family::PresetLibrary::Saved::failed,
                   "over it: failed");
            check (error.contains ("the disk is full"), "the line says the disk is full");
            check (library.save ("Fresh", sound (75.0f), false, error) == family::PresetLibrary::Saved::failed,
                   "new: failed");
            check (! library.fileFor ("Fresh").exists(), "no new file");
            check (library.fileFor ("Kept").getSize() == before, "the old preset's size");
            check (feedbackIn (library.read (library.fileFor ("Kept"), error)) == 25.0f, "the old preset's values");
            check (library.list().size() == 1 && library.list()[0].name == "Kept", "found by its name");
            // Two here and not one: "Kept" and what fillDisk put there to use up the space. A
            // third would be the remains of a failed save.
            check (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 2, "no part file left");
            return wrong;
        });
    // No value means that the checks never ran, which is different from an empty list, where they
    // ran and all passed.
    if (! failures.has_value())
        GTEST_SKIP() << "this machine lets no process mount a file system of its own";
    for (const auto& f : *failures)
        ADD_FAILURE() << f;
}
