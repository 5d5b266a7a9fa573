/*
 * Runs the renderer as a separate process on the built bundle and judges it from outside: by its
 * exit code, the text it prints and the files it writes. A test builds its inputs in the fixture's
 * folder, with JUCE's WAV writer or, where the header matters, byte by byte, then passes the
 * arguments to render(). Where two renders must sound alike, their output files are compared byte
 * for byte. The folder lies under HOME, which has to point at a temporary home before a fixture is
 * built, and it is deleted after each test, so file names can repeat between tests.
 */
#include "Identity.h"
#include "Parameters.h"
#include "Presets.h"
#include "family/state/PresetFile.h"
#include "family/state/PresetLibrary.h"
#include "support/PosixFiles.h"
#include "support/TypeCases.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
// How one run ended. An exit code of -1 comes from render() itself: the process did not start or
// was stopped at the time limit, and `output` then holds that reason instead of the renderer's
// text.
struct Run
{
    int exitCode;
    juce::String output;
};

// A render that has not finished within the time limit counts as hung, and is stopped. Its
// output is read once it has ended: it is far less than a pipe holds.
Run render (const juce::StringArray& args, int timeLimitMs = 60000, const juce::File& workingFolder = {})
{
    juce::StringArray command;
    // juce::ChildProcess has no setting for the working folder, so `env -C` changes to it and then
    // starts the renderer. An empty File, the default, keeps this process's own folder.
    if (workingFolder != juce::File())
        command.addArray ({ "env", "-C", workingFolder.getFullPathName() });
    // The test's arguments follow these, so a case can name a second --plugin; the cases that do
    // expect the message about their own path.
    command.addArray ({ ZU_RENDER_PATH, "--plugin", ZU_BUNDLE_PATH });
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    // The wait comes before the read because readAllProcessOutput blocks until the process closes
    // its output: reading first would let a hung render outlast the limit.
    if (! process.waitForProcessToFinish (timeLimitMs))
    {
        process.kill();
        return { -1, "hung: not finished within " + juce::String (timeLimitMs / 1000) + " s" };
    }
    return { (int) process.getExitCode(), process.readAllProcessOutput() };
}

// The bytes of a WAV file, written by hand so that a test can give it any header: `samples`
// (interleaved, -1 ... 1) encoded as `tag` (1 integer, 3 float) samples of `bits` bits, and a
// data chunk that claims `declaredFrames` (by default the frames there).
struct WavLayout
{
    // As they stand, these defaults describe 44.1 kHz stereo in 32-bit float, so `wavBytes ({},
    // samples)` gives the plain file that other layouts are measured against.
    int tag = 3, bits = 32, channels = 2;
    juce::uint32 rate = 44100;
    // Changes only what the header claims. The sample bytes written stay those of the samples
    // passed in, which is how a test makes a file that promises more than it holds.
    std::optional<juce::uint32> declaredFrames;
    bool extensible = false;
    bool rf64 = false; // sizes in a ds64 chunk
};

WavLayout samplesOf (int tag, int bits, bool extensible = false)
{
    WavLayout layout;
    layout.tag = tag;
    layout.bits = bits;
    layout.extensible = extensible;
    return layout;
}

// Encodes the samples first and the format chunk second, since the sizes in the file's header
// depend on both, then joins the chunks in file order. `bits` has to be a multiple of 8, because
// samples are written in whole bytes.
juce::MemoryBlock wavBytes (const WavLayout& layout, const std::vector<double>& samples)
{
    juce::MemoryOutputStream data;
    for (const auto x : samples)
    {
        // The float widths are taken first, so the branches below see only the other tags. A tag
        // that is neither integer nor float still gets bytes of the right width: tag 6 with 8 bits
        // goes through the 8-bit branch.
        if (layout.tag == 3 && layout.bits == 64)
            data.writeDouble (x);
        else if (layout.tag == 3)
            data.writeFloat ((float) x);
        else if (layout.bits > 32)
            data.writeInt64 (0); // a width no one reads: its value does not matter
        else if (layout.bits == 8)
            data.writeByte ((char) (juce::uint8) juce::jlimit (0.0, 255.0, 128.0 + x * 128.0));
        else
        {
            // At 16 bits, 0.5 becomes 0.5 * 32768 = 16384. Full scale 1.0 would become 32768, one
            // more than 16 bits can hold, so the limit below brings it to 32767. 64-bit arithmetic
            // leaves room for the same step at 32 bits.
            const auto full = (juce::int64) std::llround (x * std::ldexp (1.0, layout.bits - 1));
            const auto value = juce::jlimit (-(juce::int64 (1) << (layout.bits - 1)),
                                             (juce::int64 (1) << (layout.bits - 1)) - 1, full);
            // Low byte first, as WAV stores integers, and one byte at a time so that 24 bits needs
            // no case of its own: 0.5 is 0x400000 there and is written as 00 00 40.
            for (int byte = 0; byte < layout.bits / 8; ++byte)
                data.writeByte ((char) ((value >> (8 * byte)) & 0xff));
        }
    }
    // Multiplied before it is divided: two channels of 24 bits give 48 / 8 = 6 bytes a frame.
    const int frameBytes = layout.channels * layout.bits / 8;
    // Whole frames only, rounded down: the 2000 values of a 1000-frame stereo impulse, laid out as
    // six channels, count as 333 frames.
    const auto declared =
        layout.declaredFrames.value_or ((juce::uint32) (samples.size() / (std::size_t) layout.channels));

    juce::MemoryOutputStream format;
    // 0xfffe announces the extensible form, in which the real tag moves to the start of the
    // sub-format field written further down.
    format.writeShort ((short) (layout.extensible ? 0xfffe : layout.tag));
    format.writeShort ((short) layout.channels);
    format.writeInt ((int) layout.rate);
    // The byte rate is worked out in unsigned 32-bit arithmetic, so for a rate near 2^32 it wraps
    // round instead of overflowing a signed int.
    format.writeInt ((int) (layout.rate * (juce::uint32) frameBytes));
    format.writeShort ((short) frameBytes);
    format.writeShort ((short) layout.bits);
    if (layout.extensible)
    {
        // The extension's length: 2 bytes of valid bits, 4 of speaker mask and 16 of sub-format,
        // which is the tag followed by the 14 fixed bytes. It has to change with anything added
        // here.
        format.writeShort (22);
        format.writeShort ((short) layout.bits);
        // The speaker mask: 3 is front left (1) plus front right (2), and 4 is front centre, used
        // for any layout that is not stereo.
        format.writeInt (layout.channels == 2 ? 3 : 4);
        format.writeShort ((short) layout.tag);
        const unsigned char guid[] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        format.write (guid, sizeof (guid));
    }

    // In 64 bits, because a claimed frame count times the frame size can pass 32 bits.
    const auto dataSize = (juce::uint64) declared * (juce::uint64) frameBytes;
    juce::MemoryOutputStream file;
    file.write (layout.rf64 ? "RF64" : "RIFF", 4);
    // In RF64 a size of -1, all bits set, sends the reader to the ds64 chunk. Otherwise this is
    // the true size of what follows: 4 bytes for WAVE, then each chunk with its 8-byte header.
    // Only the data chunk's own size follows the claimed frame count.
    file.writeInt (layout.rf64 ? -1 : (int) (4 + 8 + format.getDataSize() + 8 + data.getDataSize()));
    file.write ("WAVE", 4);
    if (layout.rf64)
    {
        file.write ("ds64", 4);
        // Three 64-bit sizes and an empty table's 32-bit count: 8 + 8 + 8 + 4 = 28. With the
        // chunk's 8-byte header that makes the 36 in the file size below.
        file.writeInt (28);
        file.writeInt64 ((juce::int64) (4 + 36 + 8 + format.getDataSize() + 8 + data.getDataSize()));
        file.writeInt64 ((juce::int64) dataSize);
        file.writeInt64 ((juce::int64) declared);
        file.writeInt (0);
    }
    file.write ("fmt ", 4);
    file.writeInt ((int) format.getDataSize());
    file << format.getMemoryBlock();
    file.write ("data", 4);
    file.writeInt (layout.rf64 ? -1 : (int) dataSize);
    file << data.getMemoryBlock();
    return file.getMemoryBlock();
}

// Gives each test an empty folder to work in and removes it afterwards, with helpers that write
// and read WAV files through JUCE and so do not rely on the renderer's own reading.
class Renderer : public ::testing::Test
{
protected:
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. It completes the header when it is destroyed,
        // at the end of this method, so the caller receives a finished file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            file.createOutputStream().release(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // `true` has the stream deleted when the file cannot be opened as WAV. The empty buffer
        // returned then has no channels and no samples, which the callers' checks on count and
        // length turn into a failure.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    // Inside this process's own temporary home, so that test processes running side by side
    // never share it (HOME on either system: Windows' own home folder does not follow it).
    juce::File folder = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).getChildFile ("zu-render");
};
} // namespace

TEST_F (Renderer, HelpListsEveryParameterWithItsValuesAndDefault)
{
    const auto run = render ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    juce::StringArray lines;
    lines.addLines (run.output);
    for (const auto& p : params::table)
    {
        bool listed = false;
        // The space after the ID keeps it from matching a longer ID that begins with the same
        // letters, and the default's text tells a parameter's row from other lines that start with
        // the same word.
        for (const auto& line : lines)
            listed |= line.trimStart().startsWith (juce::String (p.id) + " ") && line.contains ("(default ");
        EXPECT_TRUE (listed) << p.id;
    }
    // Checks whole rows, spacing included, for one parameter of each kind of range: a number with
    // its unit, a list of choices and a switch.
    EXPECT_TRUE (run.output.contains ("time      1.0 ... 2000.0 ms (default 350.0)")) << run.output;
    EXPECT_TRUE (run.output.contains ("note      1/32, 1/16 triplet")) << run.output;
    EXPECT_TRUE (run.output.contains ("bypass    off, on (default off)")) << run.output;
    for (const auto& preset : presets::table)
        EXPECT_TRUE (run.output.contains (juce::String ("    ") + preset.name + " ")) << preset.name;
}

TEST_F (Renderer, RefusesBadInputWithOneClearLine)
{
    const auto notWav = folder.getChildFile ("words.wav");
    notWav.replaceWithText ("these are not samples");
    // The one output path for all the cases. None of them may create it, so a case that wrongly
    // wrote a file would also fail the cases after it.
    const auto out = folder.getChildFile ("out.wav").getFullPathName();

    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { { "--out", out, folder.getChildFile ("missing.wav").getFullPathName() }, "no such input file" },
        { { "--out", out, notWav.getFullPathName() }, "not a WAV file" },
        { { "--out", out, "--set", "colour=blue" },
          "unknown parameter ID 'colour'; valid IDs: sync, time, note, feedback" },
        { { "--out", out, "--set", "feedback=loud" }, "bad value 'loud' for feedback: expected a number" },
        { { "--out", out, "--set", "stereo=Surround" }, "expected one of Stereo, Ping-pong, Wide, Cross" },
        { { "--out", out, "--set", "mix" }, "--set needs ID=VALUE" },
        { { "--out", out, "--bpm", "fast" }, "--bpm needs a number" },
        { { "--out", out, "--block", "0" }, "--block needs" },
        { { "--out", out, "--frobnicate" }, "unknown option --frobnicate" },
        { { "--out", out, "--preset", "Shimmer" }, "no preset 'Shimmer': not a factory preset" },
        { { "--out", out, "--preset", notWav.getFullPathName() },
          "\"words.wav\" cannot be used: it is not a VST3 preset" },
        { { "--out", out, "--preset", "gone.vstpreset" }, "\"gone.vstpreset\" cannot be used: it cannot be read" },
        { { "--out", out, "--plugin", folder.getFullPathName() }, "not a VST3 plug-in bundle" },
        { { "--out", out, "--plugin", folder.getChildFile ("none.vst3").getFullPathName() }, "no such plug-in bundle" },
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        SCOPED_TRACE (c.args.joinIntoString (" "));
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // The output holds stdout and stderr together, so no line break inside the trimmed text
        // means that the message was all the renderer printed.
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (juce::File (out).exists());
    }
}

// --set takes what each control shows, read by its type as the plug-in reads typed text: every
// case of every type's table, set in as few runs as there are cases of one parameter, comes
// back in the settings the renderer lists as the value the knobs and hosts read.
TEST_F (Renderer, SetTakesEveryTypesShownTexts)
{
    // Gathers the cases by parameter, since one type's table mixes several parameters and a single
    // run can set each parameter once.
    std::map<juce::String, std::vector<testing_support::ShownValue>> byId;
    for (const auto& [type, cases] : testing_support::typeCases)
        for (const auto& c : cases)
            byId[c.id].push_back (c);
    // Run n sets the nth case of each parameter that has one, and the loop ends when none has. The
    // longest list is that of `time` with six cases, so six renders cover the whole table where
    // one per case would take dozens.
    for (std::size_t run = 0;; ++run)
    {
        juce::StringArray args { "--out", folder.getChildFile ("set.wav").getFullPathName(), "--tail", "0" };
        std::map<juce::String, testing_support::ShownValue> set;
        for (const auto& [id, cases] : byId)
            if (run < cases.size())
            {
                set.emplace (id, cases[run]);
                // The shown text goes in unchanged, unit and spaces included, as in `highpass=1.23
                // kHz`. It is one element of the argument list, so the spaces need no quoting.
                args.addArray ({ "--set", id + "=" + cases[run].shown });
            }
        if (set.empty())
            break;
        const auto result = render (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        juce::StringArray lines;
        lines.addLines (result.output);
        for (const auto& [id, c] : set)
        {
            SCOPED_TRACE (id + "=" + c.shown);
            const auto& row = params::get (id.toStdString());
            int found = -1;
            // A settings row is two spaces, the ID padded to nine characters and then the value,
            // which therefore starts at column 11. The padding also stops an ID from matching a
            // longer one.
            for (int i = 0; i < lines.size() && found < 0; ++i)
                if (lines[i].startsWith ("  " + id.paddedRight (' ', 9)))
                    found = i;
            ASSERT_GE (found, 0) << result.output;
            const auto listed = lines[found].substring (11).trim();
            // A number is compared with what its text reads back as, not with the value first
            // shown: 1234.5 ms shows as `1.23 s`, which reads as 1230. getDoubleValue takes the
            // leading number and ignores the unit after it. Choices have to come back as the same
            // text.
            if (row.isNumber())
                EXPECT_NEAR (listed.getDoubleValue(), c.readBack, 1e-3) << listed;
            else
                EXPECT_EQ (listed, juce::String (c.shown)) << listed;
        }
    }
}

TEST_F (Renderer, ImpulseComesBackAtTheSetTime)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> impulse (2, (int) rate);
    // A new AudioBuffer's samples are not initialised, so without this the input could hold noise
    // beside the impulse.
    impulse.clear();
    impulse.setSample (0, 100, 0.5f);
    impulse.setSample (1, 100, 0.5f);
    const auto input = writeWav ("impulse.wav", impulse, rate);
    const auto output = folder.getChildFile ("echo.wav");

    // With full wet and no feedback the impulse comes back once and nothing else sounds. Blocks of
    // 37 frames do not divide the 44100 input frames, so the last one is short, and the echo
    // crosses many block borders on its way.
    const auto run =
        render ({ "--out", output.getFullPathName(), "--set", "sync=Free", "--set", "time=200", "--set", "mix=100",
                  "--set", "feedback=0", "--block", "37", "--tail", "0.5", input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("time     200.0 ms")) << run.output;
    EXPECT_TRUE (run.output.contains ("length   1.500 s")) << run.output;

    const auto audio = readWav (output);
    ASSERT_EQ (audio.getNumChannels(), 2);
    // One second of input and half a second of tail: 66150 frames at 44.1 kHz.
    ASSERT_EQ (audio.getNumSamples(), (int) (1.5 * rate));
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = audio.getReadPointer (ch);
        // Compares magnitudes, so an echo that came back inverted would still be found as the
        // peak.
        const auto loudest = std::max_element (x, x + audio.getNumSamples(),
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // 200 ms at 44.1 kHz is 8820 frames, so an impulse at frame 100 should return at 8920. Two
        // frames either way are allowed.
        EXPECT_NEAR ((int) (loudest - x), 100 + (int) (0.2 * rate), 2) << "channel " << ch;
        EXPECT_NEAR (x[100], 0.0f, 1e-6f); // full wet: no dry impulse
    }
}

TEST_F (Renderer, DemoRendersWithoutInput)
{
    const auto output = folder.getChildFile ("demo.wav");
    // No input path is given, so the renderer has to supply the sound itself, at the rate asked
    // for here.
    const auto run = render ({ "--out", output.getFullPathName(), "--rate", "32000", "--bpm", "90" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("tempo    90 BPM")) << run.output;
    const auto audio = readWav (output);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // The peak has only to show that something is heard; the demo's actual level is not pinned
    // down.
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f);
}

// A preset is its values: --preset renders as the same values set one by one do, and a
// --set after it changes it.
TEST_F (Renderer, PresetIsItsValuesAndSetChangesIt)
{
    // The result is dereferenced at once, so this name has to stay in the factory table.
    const auto& preset = *presets::find ("Tape Echo");
    juce::StringArray each;
    // A preset's values lie in the order of the parameter table, so one index serves both.
    // Parameters that presets do not carry are left out and stay at their defaults in both
    // renders.
    for (std::size_t i = 0; i < params::table.size(); ++i)
        if (params::presetsCarry (params::table[i].id))
            each.addArray ({ "--set", juce::String (params::table[i].id) + "=" + juce::String (preset.values[i]) });
    const auto byPreset = folder.getChildFile ("preset.wav"), byValues = folder.getChildFile ("values.wav"),
               changed = folder.getChildFile ("changed.wav");

    // Asked for in lower case to show that the name is found whatever its case. The tail is the
    // same in all three renders because it sets the file's length, and whole files are compared
    // below.
    ASSERT_EQ (render ({ "--out", byPreset.getFullPathName(), "--preset", "tape echo", "--tail", "0.5" }).exitCode, 0);
    auto args = juce::StringArray { "--out", byValues.getFullPathName(), "--tail", "0.5" };
    args.addArray (each);
    ASSERT_EQ (render (args).exitCode, 0);
    ASSERT_EQ (
        render ({ "--out", changed.getFullPathName(), "--preset", "Tape Echo", "--set", "feedback=0", "--tail", "0.5" })
            .exitCode,
        0);

    juce::MemoryBlock a, b, c;
    ASSERT_TRUE (byPreset.loadFileAsData (a) && byValues.loadFileAsData (b) && changed.loadFileAsData (c));
    EXPECT_EQ (a, b);
    // Guards the comparison above as well: if the renderer ignored its settings altogether, all
    // three files would be equal.
    EXPECT_NE (a, c);
}

// A preset of the user's, by its name in the user's folder or by its file's path, plays as its
// values set one by one do; one of another plug-in is refused.
TEST_F (Renderer, UserPresetByNameOrPathIsItsValues)
{
    // The library's folder depends on the environment, which the renderer inherits as a child
    // process, so both look in the same temporary home.
    const family::PresetLibrary library (
        family::PresetLibrary::userFolder (identity::companyName, identity::productName), identity::vst3ClassId,
        "STATE");
    juce::ValueTree sound ("STATE");
    // Parameters not named here are missing from the preset and from the --set list alike, so both
    // kinds of render leave them to the renderer.
    const std::pair<const char*, float> values[] = { { "sync", 0.0f },   { "time", 230.0f }, { "feedback", 61.0f },
                                                     { "tone", -20.0f }, { "mix", 44.0f },   { "stereo", 3.0f } };
    juce::StringArray each;
    for (const auto& [id, value] : values)
    {
        sound.appendChild (
            juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr), nullptr);
        each.addArray ({ "--set", juce::String (id) + "=" + juce::String (value) });
    }
    juce::String error;
    // The name holds a slash, which cannot stand in a file name, so the path used below is asked
    // of fileFor() and not put together from the name.
    ASSERT_EQ (library.save ("Cross / Throw", sound, true, error), family::PresetLibrary::Saved::saved) << error;

    const auto byName = folder.getChildFile ("name.wav"), byPath = folder.getChildFile ("path.wav"),
               byValues = folder.getChildFile ("values.wav");
    EXPECT_EQ (render ({ "--out", byName.getFullPathName(), "--preset", "cross / throw", "--tail", "0.5" }).exitCode,
               0);
    EXPECT_EQ (render ({ "--out", byPath.getFullPathName(), "--preset",
                         library.fileFor ("Cross / Throw").getFullPathName(), "--tail", "0.5" })
                   .exitCode,
               0);
    auto args = juce::StringArray { "--out", byValues.getFullPathName(), "--tail", "0.5" };
    args.addArray (each);
    ASSERT_EQ (render (args).exitCode, 0);
    juce::MemoryBlock a, b, c;
    ASSERT_TRUE (byName.loadFileAsData (a) && byPath.loadFileAsData (b) && byValues.loadFileAsData (c));
    EXPECT_EQ (a, c);
    EXPECT_EQ (b, c);

    // Wraps the same sound under another class ID. The values are ones that have just played,
    // which leaves the ID as the only ground for refusing the file.
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*sound.createXml(), state);
    const auto foreign = family::writeVst3Preset ("0123456789ABCDEF0123456789ABCDEF", state);
    const auto other = folder.getChildFile ("Other.vstpreset");
    other.replaceWithData (foreign.getData(), foreign.getSize());
    const auto run = render ({ "--out", byName.getFullPathName(), "--preset", other.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("\"Other.vstpreset\" cannot be used: it is a preset of another plug-in"))
        << run.output;
}

namespace
{
// An impulse at frame 100 of `frames`, on both channels, interleaved.
std::vector<double> impulse (int frames)
{
    std::vector<double> samples ((std::size_t) frames * 2, 0.0);
    // Interleaved stereo puts frame 100 at 2 * 100 = 200 for the left channel and 201 for the
    // right, so `frames` has to be above 100.
    samples[200] = samples[201] = 0.5;
    return samples;
}

// A file that cannot be read gives an empty block, so a comparison means something only once the
// render or save behind the file is known to have worked.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Half of render()'s default, for the tests whose inputs could keep a reader waiting or reading
// without end.
constexpr int caseTimeLimitMs = 30000;
} // namespace

// Every sample format the renderer reads plays as the same samples in 32-bit float do.
TEST_F (Renderer, ReadsEveryIntegerAndFloatFormatAsTheSameSamples)
{
    // The impulse of 0.5 is held exactly by each format below, for example as 192 in 8 bits and
    // 16384 in 16, so rounding cannot make the renders differ. A value such as 0.3 would be
    // rounded differently at each width.
    const auto reference = folder.getChildFile ("float32.wav");
    const auto referenceBytes = wavBytes ({}, impulse (4410));
    ASSERT_TRUE (reference.replaceWithData (referenceBytes.getData(), referenceBytes.getSize()));
    const auto referenceOut = folder.getChildFile ("float32.out.wav");
    ASSERT_EQ (
        render ({ "--out", referenceOut.getFullPathName(), "--tail", "0.2", reference.getFullPathName() }).exitCode, 0);

    const struct
    {
        const char* what;
        WavLayout layout;
    } cases[] = {
        { "8-bit", samplesOf (1, 8) },
        { "16-bit", samplesOf (1, 16) },
        { "24-bit", samplesOf (1, 24) },
        { "32-bit", samplesOf (1, 32) },
        { "64-bit float", samplesOf (3, 64) },
        { "24-bit extensible", samplesOf (1, 24, true) },
        { "64-bit float extensible", samplesOf (3, 64, true) },
        { "16-bit RF64",
          []
          {
              auto layout = samplesOf (1, 16);
              layout.rf64 = true;
              return layout;
          }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = folder.getChildFile ("in.wav"), output = folder.getChildFile ("out.wav");
        const auto bytes = wavBytes (c.layout, impulse (4410));
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto run = render ({ "--out", output.getFullPathName(), "--tail", "0.2", input.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("cut short")) << run.output; // the RF64 size read from ds64
        // Whole files are compared, so this also holds the output's own format to be the same
        // whatever the input's was.
        EXPECT_EQ (contentsOf (output), contentsOf (referenceOut));
    }
}

// A header that claims more than the file holds costs nothing more than the file: what is there
// is rendered, and a note on stderr says so.
TEST_F (Renderer, PlaysWhatACutFileHoldsAndSaysSo)
{
    // An RF64 file's ds64 chunk can claim a data size near 2^64: a walk past its data would wrap.
    constexpr juce::uint64 hugeRf64Data = 0xffffffffffffffbfull;
    // With 8-byte frames the second case has 4000 bytes of sound and claims 536870910 frames. The
    // third claims 2^61 - 9 frames, the huge byte count divided by 8 and rounded down, which still
    // fits the signed 64-bit number that the expected message is built from.
    const struct
    {
        const char* what;
        int framesThere;
        juce::uint64 framesClaimed;
        bool rf64;
    } cases[] = {
        { "cut", 7489, 48000, false },
        { "4 GB claimed in 4 KB", 500, 0xfffffff0u / 8, false },
        { "RF64 claiming 2^64 bytes", 500, hugeRf64Data / 8, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WavLayout layout;
        layout.rf64 = c.rf64;
        // The layout's frame count has only 32 bits and cannot hold the RF64 claim, so that file
        // is first written with its true 500 frames and its size is overwritten afterwards.
        layout.declaredFrames = c.rf64 ? 500u : (juce::uint32) c.framesClaimed;
        auto bytes = wavBytes (layout, impulse (c.framesThere));
        // Offset 28 is the 12 bytes of RF64, size and WAVE, the ds64 chunk's 8-byte header and the
        // 8-byte file size. The frame count after it stays at 500, so the expected note has to
        // come from the data size.
        for (int i = 0; c.rf64 && i < 8; ++i) // the ds64 chunk's data size
            bytes[28 + i] = (char) ((hugeRf64Data >> (8 * i)) & 0xff);
        // Half a frame more: only whole frames play.
        bytes.append ("\1\2\3", 3);
        const auto input = folder.getChildFile ("cut.wav"), output = folder.getChildFile ("cut.out.wav");
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto run =
            render ({ "--out", output.getFullPathName(), "--tail", "0.1", input.getFullPathName() }, caseTimeLimitMs);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("note: " + input.getFullPathName() + " is cut short: its header gives "
                                          + juce::String ((juce::int64) c.framesClaimed) + " frames, "
                                          + juce::String (c.framesThere) + " are there; rendering those"))
            << run.output;
        // The tail of 0.1 s is 4410 frames, so the cut file with 7489 frames gives 11899. A length
        // taken from the header would be far greater.
        EXPECT_EQ (readWav (output).getNumSamples(), c.framesThere + 4410);
    }
}

// Inputs that are no file to play, or none this renderer plays: refused within a time limit with
// one line, before anything is written, and left as they were.
TEST_F (Renderer, RefusesInputsItCannotPlayWithOneLineAndNoHang)
{
    const auto out = folder.getChildFile ("out.wav");
    // Called while the table below is being built, so all of these files exist before the first
    // render starts. It returns the path, ready to use as an argument.
    const auto wav = [&] (const char* name, const WavLayout& layout)
    {
        const auto file = folder.getChildFile (name);
        const auto bytes = wavBytes (layout, impulse (1000));
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file.getFullPathName();
    };
    // Opening a FIFO for reading waits until something opens it for writing, and nothing here
    // does, so the renderer has to look at the kind of file before it opens it.
    const auto fifo = folder.getChildFile ("fifo.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // A device that never reaches an end, behind a link with an ordinary name: the check has to
    // follow the link and cannot go by the size.
    const auto zeroes = folder.getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroes, true));
    const auto huge = folder.getChildFile ("huge.wav");
    // The first 100 bytes are the complete 44-byte header and some samples, so the file starts as
    // a good WAV and only its size can be the reason for refusing it. The next step stretches it
    // to one byte over 2^31.
    ASSERT_TRUE (huge.replaceWithData (wavBytes ({}, impulse (1000)).getData(), 100));
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), ((off_t) 1 << 31) + 1), 0); // sparse: no disk
    const auto noData = folder.getChildFile ("nodata.wav");
    // 36 bytes are the 12-byte RIFF header and the whole format chunk (8 + 16), so the file ends
    // just where the data chunk would begin.
    ASSERT_TRUE (noData.replaceWithData (wavBytes ({}, {}).getData(), 36));

    WavLayout six, noRate, hugeRate;
    six.channels = 6;
    noRate.rate = 0;
    // As a signed number this would be negative. The message expected below gives 4294967040,
    // which shows that the rate is read as unsigned.
    hugeRate.rate = 0xffffff00u;
    const struct
    {
        juce::String input, message;
    } cases[] = {
        { folder.getFullPathName(), "cannot read " + folder.getFullPathName() + ": it is not a regular file" },
        { fifo.getFullPathName(), "cannot read " + fifo.getFullPathName() + ": it is not a regular file" },
        { zeroes.getFullPathName(), "cannot read " + zeroes.getFullPathName() + ": it is not a regular file" },
        { huge.getFullPathName(),
          "cannot read " + huge.getFullPathName() + ": it is larger than the 2.0 GB zu-render reads" },
        { noData.getFullPathName(), "a damaged WAV file (it has no audio data): " },
        { wav ("alaw.wav", samplesOf (6, 8)), "holds format tag 0x0006 samples, which zu-render does not read" },
        { wav ("int64.wav", samplesOf (1, 64)), "holds 64-bit integer samples, which zu-render does not read" },
        { wav ("six.wav", six), "only mono or stereo input is supported; " },
        { wav ("norate.wav", noRate), "has a sample rate of 0 Hz; zu-render takes 8000 to 384000 Hz" },
        { wav ("hugerate.wav", hugeRate), "has a sample rate of 4294967040 Hz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto run = render ({ "--out", out.getFullPathName(), c.input }, caseTimeLimitMs);
        // A refused input ends with 1, while a refused --out ends with 2 in the test further down.
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (out.exists());
    }
    // The oversized file still has its full length, so it was refused without being cut or
    // rewritten.
    EXPECT_EQ (huge.getSize(), ((juce::int64) 1 << 31) + 1);
}

// An unreadable input is refused; root reads it anyway, and then it plays.
TEST_F (Renderer, AnUnreadableInputIsRefusedUnlessItCanBeRead)
{
    const auto input = folder.getChildFile ("locked.wav"), out = folder.getChildFile ("out.wav");
    const auto bytes = wavBytes ({}, impulse (1000));
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_EQ (chmod (input.getFullPathName().toRawUTF8(), 0), 0);
    // Asks the system instead of checking for root by name: where the mode does not stop this user
    // from reading, the render has to succeed, and the other branch applies everywhere else.
    const bool readable = access (input.getFullPathName().toRawUTF8(), R_OK) == 0;
    const auto run = render ({ "--out", out.getFullPathName(), input.getFullPathName() }, caseTimeLimitMs);
    if (readable)
        EXPECT_EQ (run.exitCode, 0) << run.output;
    else
    {
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trim(),
                   "zu-render: cannot read " + input.getFullPathName() + ": it cannot be read (Permission denied)");
    }
    chmod (input.getFullPathName().toRawUTF8(), 0600);
}

// --out never replaces what the render reads, a folder or anything but a regular file: one line,
// and each is left as it was.
TEST_F (Renderer, OutRefusesTheInputAFolderOrASpecialFile)
{
    const auto input = folder.getChildFile ("in.wav");
    const auto inputBytes = wavBytes ({}, impulse (1000));
    ASSERT_TRUE (input.replaceWithData (inputBytes.getData(), inputBytes.getSize()));
    // Two more names for the input. The symbolic link leads to the input's path once it is
    // followed; the hard link is an equal name with nothing to follow, so only the identity of the
    // file itself shows that it is the same one.
    const auto link = folder.getChildFile ("link.wav"), hard = folder.getChildFile ("hard.wav");
    ASSERT_TRUE (input.createSymbolicLink (link, true));
    // The leading :: is needed because the local variable `link` hides the function of that name.
    ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), hard.getFullPathName().toRawUTF8()), 0);
    const auto emptyFolder = folder.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto fifo = folder.getChildFile ("out.fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const family::PresetLibrary library (
        family::PresetLibrary::userFolder (identity::companyName, identity::productName), identity::vst3ClassId,
        "STATE");
    juce::String error;
    // Saved so that a render can read it by name. The renderer then has to compare --out with the
    // file it found for the preset, not only with the input on the command line.
    ASSERT_EQ (library.save ("Mine", juce::ValueTree ("STATE"), true, error), family::PresetLibrary::Saved::saved);
    const auto preset = library.fileFor ("Mine");
    const auto presetBytes = contentsOf (preset);

    // The full path is expected in each case, even where the arguments gave a relative one or a
    // link.
    const auto self = "--out names a file the render reads, " + input.getFullPathName() + ": give another path";
    const struct
    {
        juce::StringArray args;
        juce::String message;
    } cases[] = {
        { { "--out", input.getFullPathName(), input.getFullPathName() }, self },
        { { "--out", "./in.wav", "in.wav" }, self }, // relative to the working folder
        { { "--out", link.getFullPathName(), input.getFullPathName() }, self },
        { { "--out", hard.getFullPathName(), input.getFullPathName() }, self },
        { { "--out", preset.getFullPathName(), "--preset", "Mine" },
          "--out names a file the render reads, " + preset.getFullPathName() + ": give another path" },
        { { "--out", emptyFolder.getFullPathName(), input.getFullPathName() },
          "--out names a folder: " + emptyFolder.getFullPathName() },
        { { "--out", fifo.getFullPathName(), input.getFullPathName() },
          "--out names something other than a regular file (a FIFO, a device or a socket): " + fifo.getFullPathName() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // The renderer runs inside the fixture's folder so that `./in.wav` and `in.wav` mean the
        // same file there, although the two texts differ.
        const auto run = render (c.args, caseTimeLimitMs, folder);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        // Equality, not containment: nothing else may be printed beside the message.
        EXPECT_EQ (run.output.trim(), "zu-render: " + c.message);
    }
    // Opening --out for writing would already have emptied the input, through either link as well,
    // so its bytes are checked after all the cases have run.
    EXPECT_EQ (contentsOf (input), inputBytes);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (contentsOf (preset), presetBytes);
    EXPECT_TRUE (emptyFolder.isDirectory());
    // `struct` is needed because the function stat shares the type's name.
    struct stat status;
    EXPECT_TRUE (stat (fifo.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO (status.st_mode));
}

// A link as --out is written through: the file it names gets the render, and the link stays.
TEST_F (Renderer, OutThroughALinkWritesTheFileItNames)
{
    const auto target = folder.getChildFile ("target.wav"), link = folder.getChildFile ("link.wav");
    // Starts as plain text, which readWav() returns as an empty buffer, so samples found in it
    // afterwards can only come from this render.
    ASSERT_TRUE (target.replaceWithText ("an older render"));
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    const auto run = render ({ "--out", link.getFullPathName(), "--tail", "0.1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Moving a finished file over --out would have put a regular file in the link's place, so this
    // has to be checked besides the target's contents.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_GT (readWav (target).getNumSamples(), 0);
}
