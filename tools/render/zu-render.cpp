// zu-render: plays a WAV file, or a short demo phrase, through the ZU Delay VST3 bundle, loaded
// the way a music program loads it, and writes the result as a WAV file.
#include "BundleHost.h"
#include "Identity.h"
#include "Parameters.h"
#include "RenderFiles.h"
#include "RenderOptions.h"
#include "TypedText.h"
#include "WavInput.h"
#include "family/state/NumberText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
// The last note starts at 1.75 s and lasts 0.35 s, which leaves 1.9 s of silence for the repeats.
constexpr double demoSeconds = 4.0;
constexpr double prerollSeconds = 0.25; // lets every control glide to its setting before the audio

// Mistakes in the command line exit with 2, failures to read, load or write with 1.
constexpr int usageError = 2;
constexpr int runError = 1;

// Hands the exit code back, so that a caller can report and return in one statement.
int fail (const juce::String& message, int exitCode)
{
    std::cerr << "zu-render: " << message << "\n";
    return exitCode;
}

// A number's end of range as --help writes it: with the decimal its step needs.
juce::String rangeEnd (const params::Parameter& row, float end) { return juce::String (end, row.step < 1.0f ? 1 : 0); }

// Turns a value in the parameter's own units or as its knob shows it ("1.50 s", "off"), or a
// choice name or index, into the host's 0 ... 1: read by the parameter's type, as the plug-in
// reads typed text.
std::optional<float> normalisedValue (juce::AudioProcessorParameter& p, const params::Parameter& row,
                                      const juce::String& text, juce::StringArray& notes, juce::String& error)
{
    const auto value = params::readExactly (row, text);
    const juce::String id = row.id;
    if (! row.isNumber())
    {
        const auto names =
            row.isChoice() ? juce::StringArray (row.choices, row.numChoices) : juce::StringArray { "off", "on" };
        // The list of names doubles as the help for the error: three names allow the indices 0 to
        // 2.
        if (! value.has_value())
        {
            error = "bad value '" + text + "' for " + id + ": expected one of " + names.joinIntoString (", ")
                + " or an index from 0 to " + juce::String (names.size() - 1);
            return std::nullopt;
        }
        // Spreads the indices evenly over 0 ... 1: the second of three choices gives 0.5, "on"
        // gives 1. This needs at least two names.
        return (float) *value / (float) (names.size() - 1);
    }

    const auto range = rangeEnd (row, row.start) + " ... " + rangeEnd (row, row.end) + " " + row.unit;
    if (! value.has_value())
    {
        error = "bad value '" + text + "' for " + id + ": expected a number in " + row.unit + " from "
            + rangeEnd (row, row.start) + " to " + rangeEnd (row, row.end)
            + (row.off.end != params::Off::End::none ? ", or off" : "");
        return std::nullopt;
    }
    // A number outside the range earns a note and does not stop the render.
    if (*value < row.start || *value > row.end)
        notes.add (id + "=" + text + " is outside " + range + ": clamped");
    // Goes through the parameter's own text reading, so that its mapping from units to 0 ... 1 is
    // used and not repeated here.
    return p.getValueForText (family::numberText (*value));
}

bool applySettings (juce::AudioPluginInstance& plugin, const RenderOptions& options, juce::String& error)
{
    // Printed only when every setting has been applied; after a failure the user sees the error
    // alone.
    juce::StringArray notes;
    for (const auto& setting : options.settings)
    {
        const auto* row = params::find (setting.id.toStdString());
        // A null `p` has two causes, an ID missing from the table and one missing from the
        // plug-in. The next two checks tell them apart, as each needs its own advice.
        auto* p = row != nullptr ? host::findParameter (plugin, setting.id, setting.id == ids::bypass) : nullptr;
        if (row != nullptr && p == nullptr)
        {
            // A bundle of an earlier version, which lacks the parameters added since.
            error = "the plug-in " + options.plugin.getFullPathName() + " has no parameter '" + setting.id
                + "': it is older than this zu-render (" + identity::version
                + "); give --plugin the bundle of the same version";
            return false;
        }
        // The case of a known row has returned above, so here the ID itself is unknown. Past this
        // check both `row` and `p` can be dereferenced.
        if (p == nullptr)
        {
            juce::StringArray valid;
            for (const auto& parameter : params::table)
                valid.add (parameter.id);
            error = "unknown parameter ID '" + setting.id + "'; valid IDs: " + valid.joinIntoString (", ");
            return false;
        }
        const auto value = normalisedValue (*p, *row, setting.value, notes, error);
        if (! value.has_value())
            return false;
        // Applied in list order, so where an ID appears twice the later value stands. That is how
        // --set overrides a preset.
        p->setValueNotifyingHost (*value);
    }
    for (const auto& note : notes)
        std::cerr << "note: " << note << "\n";
    return true;
}

// A few plucked notes, panned apart, then room for the repeats.
std::optional<juce::AudioBuffer<float>> demoPhrase (double rate)
{
    // Stereo, and 192000 frames at 48000 Hz.
    juce::AudioBuffer<float> phrase (2, (int) (demoSeconds * rate));
    phrase.clear();
    const struct
    {
        double start, frequency;
        float pan;
    } notes[] = {
        { 0.0, 220.0, 0.3f },
        { 0.5, 330.0, 0.7f },
        { 1.0, 277.18, 0.5f },
        { 1.75, 440.0, 0.2f },
    };
    // Each note is computed from its own time zero and added at its start. At 48000 Hz the second
    // begins at frame 24000 and runs for 16800.
    for (const auto& n : notes)
    {
        const int first = (int) (n.start * rate);
        const int length = (int) (0.35 * rate);
        // The second condition stops a note at the end of the buffer, should one be moved closer
        // to it.
        for (int i = 0; i < length && first + i < phrase.getNumSamples(); ++i)
        {
            const double t = i / rate;
            // The rise takes 0.5 ms (t * 2000 reaches 1) and avoids a click at the start. The
            // decay is down to about 0.015 when the note is cut at 0.35 s.
            const double envelope = std::exp (-t * 12.0) * std::min (1.0, t * 2000.0);
            double tone = 0.0;
            // Four harmonics, each weaker by its number. The highest is 4 * 440 = 1760 Hz, below
            // half of the lowest rate --rate accepts.
            for (int h = 1; h <= 4; ++h)
                tone += std::sin (juce::MathConstants<double>::twoPi * n.frequency * h * t) / h;
            const float x = (float) (0.35 * envelope * tone);
            // A linear pan whose two gains add up to 1: 0.3 sends 0.7 to the left and 0.3 to the
            // right.
            phrase.addSample (0, first + i, x * (1.0f - n.pan));
            phrase.addSample (1, first + i, x * n.pan);
        }
    }
    return phrase;
}

// `rate` is written only on success, so the caller's value survives a failed read.
std::optional<juce::AudioBuffer<float>> readInput (const juce::File& file, double& rate, juce::String& error)
{
    const auto bytes = readRegularFile (file, largestInputFile, error);
    if (! bytes.has_value())
        return std::nullopt;
    auto input = decodeWav (bytes->getData(), bytes->getSize(), file.getFullPathName(), error);
    if (! input.has_value())
        return std::nullopt;
    // Told as a note, not an error: the frames that are there get rendered.
    if (input->isCutShort())
        std::cerr << "note: " << file.getFullPathName() << " is cut short: its header gives " << input->framesDeclared
                  << " frames, " << input->audio.getNumSamples() << " are there; rendering those\n";
    rate = input->rate;
    return std::move (input->audio);
}

// A percentage redrawn in place on stderr, and wiped by the destructor. It stays silent when
// stderr is not a terminal, so that logs do not fill with carriage returns.
class Progress
{
public:
    explicit Progress (int totalSamples) : total (totalSamples), shown (isatty (STDERR_FILENO) && totalSamples > 0) {}

    void update (int done)
    {
        // Multiplying by a double first keeps a long render from overflowing int.
        const int percent = (int) (100.0 * done / total);
        // Redraws only when the whole percent changes, not at each block; `last` starts at -1 so
        // that 0 is drawn too.
        if (shown && percent != last)
        {
            std::fprintf (stderr, "\rrendering %3d %%", percent);
            std::fflush (stderr);
            last = percent;
        }
    }

    ~Progress()
    {
        // The blanks cover the 15 characters of the progress text, and the cursor ends at the
        // start of the line for whatever is printed next.
        if (shown)
            std::fprintf (stderr, "\r                \r");
    }

private:
    int total, last = -1;
    bool shown;
};

// Runs the audio through the plug-in block by block and leaves the result in the same buffer. The
// plug-in must be prepared for at least `blockSize` samples and for this number of channels.
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize, bool showProgress)
{
    juce::MidiBuffer midi;
    std::optional<Progress> progress;
    // Built in place, because the destructor of a temporary would write to the terminal as well.
    if (showProgress)
        progress.emplace (audio.getNumSamples());
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488.
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        // Refers to the samples in `audio` without copying them, which is what makes the
        // processing happen in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        plugin.processBlock (block, midi);
        // Drops any MIDI the plug-in put out, which would otherwise be its input for the next
        // block.
        midi.clear();
        if (progress)
            progress->update (start + n);
    }
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error)
{
    // Written next to the target and moved into place only when complete.
    juce::TemporaryFile temporary (file);
    bool written = false;
    // The writer and the stream both end with this scope, so the file is closed before it is moved
    // over the target.
    if (auto stream = temporary.getFile().createOutputStream())
    {
        juce::WavAudioFormat wav;
        // At 32 bits JUCE's WAV writer stores float samples, so peaks above full scale are kept.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
        }
    }
    // On failure the target keeps its old content, and the temporary file is deleted by its
    // destructor.
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

// Reads the values back from the plug-in instead of echoing the options, so the list shows what
// was in force, defaults included.
juce::String describeSettings (juce::AudioPluginInstance& plugin)
{
    juce::StringArray lines;
    // A parameter this bundle does not have is left out of the list and is no error here.
    for (const auto& parameter : params::table)
        if (auto* p = host::findParameter (plugin, parameter.id, juce::String (parameter.id) == ids::bypass))
            lines.add ("  " + juce::String (parameter.id).paddedRight (' ', 9) + p->getText (p->getValue(), 100) + " "
                       + p->getLabel());
    return lines.joinIntoString ("\n");
}

int run (const juce::StringArray& args)
{
    juce::String error;
    const auto options = parseRenderOptions (args, error);
    if (! options.has_value())
        return fail (error, usageError);
    if (options->showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }

    std::vector<juce::File> filesRead;
    for (const auto& file : { options->input, options->presetFile })
        if (file.has_value())
            filesRead.push_back (*file);
    // Asked before anything is read or loaded, so that a bad --out does not cost a whole render.
    if (const auto problem = outputProblem (options->output, filesRead))
        return fail (*problem, usageError);

    // The demo's rate; with an input file, readInput replaces it by the file's own.
    double rate = options->demoRate.value_or (48000.0);
    auto input = options->input.has_value() ? readInput (*options->input, rate, error) : demoPhrase (rate);
    if (! input.has_value())
        return fail (error, runError);
    auto& audio = *input;
    const int inputLength = audio.getNumSamples();
    const int tail = (int) std::lround (options->tailSeconds * rate);
    // The two flags keep the input and clear the added part, so the tail is silence: 2 s at 44100
    // Hz adds 88200 frames. longestInput leaves room within int for this sum.
    audio.setSize (audio.getNumChannels(), inputLength + tail, true, true);

    auto plugin = host::loadBundle (options->plugin, rate, options->blockSize, error);
    if (plugin == nullptr)
        return fail (error, runError);

    // The same channel set on both sides, since the output is written over the input. It has to be
    // agreed before prepareToPlay.
    const auto set = audio.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses " + set.getDescription() + " audio", runError);

    host::FixedTempoPlayHead playHead (options->bpm);
    // The plug-in is given a pointer, so playHead must live through both process calls below.
    plugin->setPlayHead (&playHead);
    // Exits as a usage error because the parser let these IDs and values through unchecked.
    if (! applySettings (*plugin, *options, error))
        return fail (error, usageError);
    plugin->prepareToPlay (rate, options->blockSize);

    // Silence, played with the settings already made and then thrown away. The plug-in must not be
    // reset between this and the real audio, or its controls would start gliding again.
    juce::AudioBuffer<float> preroll (audio.getNumChannels(), (int) (prerollSeconds * rate));
    preroll.clear();
    process (*plugin, preroll, options->blockSize, false);
    // Progress is for renders of more than 20 s, tail included.
    process (*plugin, audio, options->blockSize, audio.getNumSamples() > (int) (20 * rate));
    plugin->releaseResources();

    // The link is resolved here because the finished file is moved over its target; moving it over
    // the link would replace the link.
    if (! writeWav (writtenFile (options->output), audio, rate, error))
        return fail (error, runError);

    // Over all channels and the tail, so loud repeats after the input count too.
    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    // The report goes to stdout, while notes, errors and progress go to stderr, so either can be
    // redirected alone. Silence has no finite level in decibels; JUCE's conversion gives -100 for
    // it.
    std::cout << "plug-in  " << plugin->getName() << " (" << options->plugin.getFullPathName() << ")\n"
              << "input    " << (options->input ? options->input->getFullPathName() : juce::String ("demo phrase"))
              << "\n"
              << "settings\n"
              << describeSettings (*plugin) << "\n"
              << "tempo    "
              << (options->bpm ? juce::String (*options->bpm) + " BPM" : juce::String ("none from the host")) << "\n"
              << "audio    " << audio.getNumChannels() << " ch, " << rate << " Hz, blocks of " << options->blockSize
              << "\n"
              << "length   " << juce::String (audio.getNumSamples() / rate, 3) << " s ("
              << juce::String (inputLength / rate, 3) << " s + " << juce::String (tail / rate, 3) << " s tail)\n"
              << "peak     " << juce::String (peak, 4) << " ("
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS)\n"
              << "output   " << options->output.getFullPathName() << " (32-bit float WAV)\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE's message system has to exist before a plug-in is loaded and outlast it; run() destroys
    // the plug-in before this goes.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    // Starts at 1 to skip the program's own name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
