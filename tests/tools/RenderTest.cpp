#include "Identity.h"
#include "Parameters.h"
#include "Presets.h"
#include "family/state/PresetFile.h"
#include "family/state/PresetLibrary.h"
#include "support/TypeCases.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
struct Run
{
    int exitCode;
    juce::String output;
};

Run render (const juce::StringArray& args)
{
    juce::StringArray command { ZU_RENDER_PATH, "--plugin", ZU_BUNDLE_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

class Renderer : public ::testing::Test
{
protected:
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            file.createOutputStream().release(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    // Inside this process's own temporary home, so that test processes running side by side
    // never share it.
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("zu-render");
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
        for (const auto& line : lines)
            listed |= line.trimStart().startsWith (juce::String (p.id) + " ") && line.contains ("(default ");
        EXPECT_TRUE (listed) << p.id;
    }
    EXPECT_TRUE (run.output.contains ("time     1.0 ... 2000.0 ms (default 350.0)")) << run.output;
    EXPECT_TRUE (run.output.contains ("note     1/32, 1/16 triplet")) << run.output;
    EXPECT_TRUE (run.output.contains ("bypass   off, on (default off)")) << run.output;
    for (const auto& preset : presets::table)
        EXPECT_TRUE (run.output.contains (juce::String ("    ") + preset.name + " ")) << preset.name;
}

TEST_F (Renderer, RefusesBadInputWithOneClearLine)
{
    const auto notWav = folder.getChildFile ("words.wav");
    notWav.replaceWithText ("these are not samples");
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
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (juce::File (out).exists());
    }
}

// --set takes what each control shows, read by its type as the plug-in reads typed text: every
// case of every type's table, set in as few runs as there are cases of one parameter, comes
// back in the settings the renderer lists as the value the knobs and hosts read.
TEST_F (Renderer, SetTakesEveryTypesShownTexts)
{
    std::map<juce::String, std::vector<testing_support::ShownValue>> byId;
    for (const auto& [type, cases] : testing_support::typeCases)
        for (const auto& c : cases)
            byId[c.id].push_back (c);
    for (std::size_t run = 0;; ++run)
    {
        juce::StringArray args { "--out", folder.getChildFile ("set.wav").getFullPathName(), "--tail", "0" };
        std::map<juce::String, testing_support::ShownValue> set;
        for (const auto& [id, cases] : byId)
            if (run < cases.size())
            {
                set.emplace (id, cases[run]);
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
            for (int i = 0; i < lines.size() && found < 0; ++i)
                if (lines[i].startsWith ("  " + id.paddedRight (' ', 9)))
                    found = i;
            ASSERT_GE (found, 0) << result.output;
            const auto listed = lines[found].substring (11).trim();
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
    impulse.clear();
    impulse.setSample (0, 100, 0.5f);
    impulse.setSample (1, 100, 0.5f);
    const auto input = writeWav ("impulse.wav", impulse, rate);
    const auto output = folder.getChildFile ("echo.wav");

    const auto run =
        render ({ "--out", output.getFullPathName(), "--set", "sync=Free", "--set", "time=200", "--set", "mix=100",
                  "--set", "feedback=0", "--block", "37", "--tail", "0.5", input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("time     200.0 ms")) << run.output;
    EXPECT_TRUE (run.output.contains ("length   1.500 s")) << run.output;

    const auto audio = readWav (output);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), (int) (1.5 * rate));
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = audio.getReadPointer (ch);
        const auto loudest = std::max_element (x, x + audio.getNumSamples(),
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_NEAR ((int) (loudest - x), 100 + (int) (0.2 * rate), 2) << "channel " << ch;
        EXPECT_NEAR (x[100], 0.0f, 1e-6f); // full wet: no dry impulse
    }
}

TEST_F (Renderer, DemoRendersWithoutInput)
{
    const auto output = folder.getChildFile ("demo.wav");
    const auto run = render ({ "--out", output.getFullPathName(), "--rate", "32000", "--bpm", "90" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("tempo    90 BPM")) << run.output;
    const auto audio = readWav (output);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f);
}

// A preset is its values: --preset renders as the same values set one by one do, and a
// --set after it changes it.
TEST_F (Renderer, PresetIsItsValuesAndSetChangesIt)
{
    const auto& preset = *presets::find ("Tape Echo");
    juce::StringArray each;
    for (std::size_t i = 0; i < params::table.size(); ++i)
        if (params::presetsCarry (params::table[i].id))
            each.addArray ({ "--set", juce::String (params::table[i].id) + "=" + juce::String (preset.values[i]) });
    const auto byPreset = folder.getChildFile ("preset.wav"), byValues = folder.getChildFile ("values.wav"),
               changed = folder.getChildFile ("changed.wav");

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
    EXPECT_NE (a, c);
}

// A preset of the user's, by its name in the user's folder or by its file's path, plays as its
// values set one by one do; one of another plug-in is refused.
TEST_F (Renderer, UserPresetByNameOrPathIsItsValues)
{
    const family::PresetLibrary library (
        family::PresetLibrary::userFolder (identity::companyName, identity::productName), identity::vst3ClassId,
        "STATE");
    juce::ValueTree sound ("STATE");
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
