/*
 * Turns the command line into a RenderOptions, and builds the help text that describes it.
 * Arguments are read in one pass from left to right, and the first mistake ends the parse with a
 * reason in `error`. Presets, factory or the user's own, become the same ID and text pairs that
 * --set gives and are placed ahead of them, so whoever applies the list in order lets --set have
 * the last word. IDs and values of --set are not checked here, since that needs the loaded
 * plug-in. The help draws its parameter and preset lists from the tables, so new rows appear there
 * by themselves.
 */
#include "RenderOptions.h"

#include "Identity.h"
#include "Parameters.h"
#include "Presets.h"
#include "family/state/NumberText.h"
#include "family/state/PresetLibrary.h"
#include "family/state/RestoredState.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
// Despite the callee's name, the result may have a fraction: --block tests for one itself.
std::optional<double> number (const juce::String& text) { return family::wholeNumber (family::viewOf (text)); }

#if JUCE_WINDOWS
// The bundle unpacked beside the renderer (as the Windows download holds them), else the one
// installed for this user, else the one installed for every user, where Windows hosts look.
juce::File defaultPlugin()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // In order of preference: the first that exists wins.
    const juce::File places[] = {
        program.getSiblingFile ("ZU Delay.vst3"),
        juce::File::getSpecialLocation (juce::File::windowsLocalAppData)
            .getChildFile ("Programs/Common/VST3/ZU Delay.vst3"),
    };
    // A VST3 bundle is a folder here, so a plain file of that name is passed over.
    for (const auto& place : places)
        if (place.isDirectory())
            return place;
    // Returned without a look at the disk: when no bundle is installed, loading this path is what
    // fails.
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
        .getChildFile ("Common Files/VST3/ZU Delay.vst3");
}
// Must tell the same order as defaultPlugin(). The 20 leading spaces line the later lines up with
// the help's description column.
constexpr const char* defaultPluginText = "beside zu-render.exe, else in %LOCALAPPDATA%\\Programs\\Common\\VST3,\n"
                                          "                    else in C:\\Program Files\\Common Files\\VST3";
#else
// The bundle installed beside the renderer (a package's /usr/lib/vst3), else the user's own.
juce::File defaultPlugin()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // For /usr/bin/zu-render the parent is /usr/bin, and its sibling is /usr/lib/vst3/ZU
    // Delay.vst3.
    const auto beside = program.getParentDirectory().getSiblingFile ("lib/vst3/ZU Delay.vst3");
    // A program in a folder not called "bin" skips this place, even if a matching lib folder
    // stands next to it.
    if (program.getParentDirectory().getFileName() == "bin" && beside.isDirectory())
        return beside;
    // Not checked for existence, so a missing bundle shows up when it is loaded.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/ZU Delay.vst3");
}
constexpr const char* defaultPluginText = "the one installed beside zu-render, else\n"
                                          "                    ~/.vst3/ZU Delay.vst3";
#endif

juce::String presetList()
{
    juce::String list;
    // Padding does not cut: a name of 19 characters or more would run straight into its
    // description.
    for (const auto& preset : presets::table)
        list << "    " << juce::String (preset.name).paddedRight (' ', 19) << preset.description << "\n";
    return list;
}

// A preset's values as settings, in the parameters' own units (choices by index): every parameter
// but the bypass, which a preset leaves alone.
std::vector<RenderOptions::Setting> presetSettings (const presets::Preset& preset)
{
    std::vector<RenderOptions::Setting> settings;
    // Values are matched to parameters by position, so a preset's values must stand in the order
    // of params::table. They become text because settings are text, and are then read like a typed
    // --set value.
    for (std::size_t i = 0; i < params::table.size(); ++i)
        if (params::presetsCarry (params::table[i].id))
            settings.push_back ({ params::table[i].id, family::numberText (preset.values[i]) });
    return settings;
}

// A user's preset, by its name in the user's preset folder or by the path of a preset file: the
// value in it of every parameter presets carry (its default where the file has none) as settings;
// a bypass that an older file still holds is left alone, as the window leaves it.
std::optional<std::vector<RenderOptions::Setting>> userPresetSettings (const juce::String& nameOrPath,
                                                                       juce::File& fileRead, juce::String& error)
{
    const family::PresetLibrary library (
        family::PresetLibrary::userFolder (identity::companyName, identity::productName), identity::vst3ClassId,
        "STATE");
    // getChildFile takes an absolute path as it is and resolves a relative one against the current
    // folder.
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
    // Anything ending in .vstpreset, or naming a file that exists, is a path; the rest is looked
    // up by name. A file called "Dub" in the current folder therefore hides the user's preset
    // "Dub".
    if (! nameOrPath.endsWithIgnoreCase (".vstpreset") && ! file.existsAsFile())
    {
        file = juce::File();
        // An exact match beats one that differs in case, whatever the order of the list. Asked for
        // "Dub" with "dub" listed first, the loop takes "dub" and then replaces it with "Dub"; in
        // the other order "dub" can no longer replace "Dub".
        for (const auto& preset : library.list())
            if (preset.name == nameOrPath || (file == juce::File() && preset.name.equalsIgnoreCase (nameOrPath)))
                file = preset.file;
        if (file == juce::File())
        {
            error = "no preset '" + nameOrPath + "': not a factory preset (see --help), not one of yours in "
                + library.folder().getFullPathName() + ", and no such file";
            return std::nullopt;
        }
    }
    // A path ending in .vstpreset gets here even when no such file exists, so this read has to
    // report that too.
    const auto state = library.read (file, error);
    if (! state.isValid())
        return std::nullopt;
    // Set only once the read has succeeded; the caller keeps it so that the render can refuse to
    // write over this file.
    fileRead = file;
    std::vector<RenderOptions::Setting> settings;
    for (const auto& p : params::table)
        if (params::presetsCarry (p.id))
            settings.push_back ({ p.id, family::numberText (family::valueIn (state, p.id, p.defaultValue)) });
    return settings;
}

// One line per parameter: its ID, what it takes and its default, from the parameter table.
juce::String parameterList()
{
    int idWidth = 0;
    // The longest ID plus one, so that at least one space parts each ID from its values.
    for (const auto& p : params::table)
        idWidth = std::max (idWidth, (int) std::string_view (p.id).size() + 1);
    juce::String list;
    for (const auto& p : params::table)
    {
        juce::String takes, byDefault;
        if (p.isNumber())
        {
            // A step of 0.1 shows one decimal, a step of 1 asks for none.
            const int decimals = p.step < 1.0f ? 1 : 0;
            takes = juce::String (p.start, decimals) + " ... " + juce::String (p.end, decimals) + " " + p.unit;
            if (p.off.end != params::Off::End::none)
                takes << ", or off";
            byDefault = juce::String (p.defaultValue, decimals);
        }
        else
        {
            juce::StringArray names;
            if (p.isChoice())
                names = juce::StringArray (p.choices, p.numChoices);
            else
                names = { "off", "on" };
            takes = names.joinIntoString (", ");
            // For a choice or a switch the default is an index into the names: 1 on a switch gives
            // "on".
            byDefault = names[(int) p.defaultValue];
        }
        list << "    " << juce::String (p.id).paddedRight (' ', idWidth) << takes << " (default " << byDefault << ")\n";
    }
    return list;
}
} // namespace

juce::String renderUsage()
{
    // The defaults and limits written out here repeat values kept elsewhere: 512 and 2 from
    // RenderOptions, 48000 from run(), the rates and sizes from the input checks. A change there
    // needs one here.
    return juce::String ("usage: zu-render [options] [input.wav]\n"
                         "Renders a WAV file (or, without one, a short demo phrase) through the ZU Delay VST3 bundle.\n"
                         "  --plugin PATH     the VST3 bundle (default: ")
        + defaultPluginText
        + ")\n"
          "  --preset NAME     start from a preset: a factory one (listed below), one of yours by its name,\n"
          "                    or a .vstpreset file by its path; --set changes it further\n"
          "  --out PATH        the WAV file to write (default zu-delay-demo.wav, or INPUT.zu-delay.wav);\n"
          "                    never the input, the preset file or a folder\n"
          "  --set ID=VALUE    a parameter in its own units (ms, %, Hz, dB) or as its knob shows it\n"
          "                    (1.50 s, 4.50 kHz, off), or a choice name or index; repeat for\n"
          "                    several, e.g. --set time=250 --set stereo=Ping-pong\n"
          "  --bpm N           the host tempo (default: the host gives no tempo)\n"
          "  --rate N          sample rate of the demo (default 48000)\n"
          "  --block N         block size (default 512)\n"
          "  --tail SECONDS    silence rendered after the input, for the repeats (default 2)\n"
          "  --help            this text\n"
          "The input: a mono or stereo WAV file (8000 to 384000 Hz; 8- to 32-bit integer or 32- or 64-bit\n"
          "float samples; up to 2 GiB). One cut short plays as far as it goes, with a note.\n"
          "Parameters (ID, values, default):\n"
        + parameterList() + "Factory presets:\n" + presetList();
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    options.plugin = defaultPlugin();
    // Kept apart from options.output until the loop ends, because the default name depends on an
    // input that may come after other options.
    std::optional<juce::File> output;

    for (int i = 0; i < args.size(); ++i)
    {
        // A reference to the option itself: it still names the option in error messages after
        // value() has moved `i` on.
        const auto& arg = args[i];
        // Takes the next argument whatever it looks like, and steps `i` past it so that the loop
        // does not read it again: "--out --bpm" names a file called --bpm.
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // Both limits are allowed values, and --tail passes 0 as its low one.
        const auto positiveNumber = [&] (const juce::String& text, double low, double high) -> std::optional<double>
        {
            const auto n = number (text);
            if (! n.has_value() || *n < low || *n > high)
            {
                error = arg + " needs a number from " + juce::String (low) + " to " + juce::String (high) + ", not '"
                    + text + "'";
                return std::nullopt;
            }
            return n;
        };

        if (arg == "--help" || arg == "-h")
        {
            // Parsing goes on, so a mistake elsewhere in the line is still reported instead of the
            // help.
            options.showHelp = true;
        }
        else if (arg == "--plugin" || arg == "--out" || arg == "--set" || arg == "--bpm" || arg == "--rate"
                 || arg == "--block" || arg == "--tail" || arg == "--preset")
        {
            const auto text = value();
            if (! text.has_value())
                return std::nullopt;
            if (arg == "--plugin")
                options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (*text);
            else if (arg == "--out")
                output = juce::File::getCurrentWorkingDirectory().getChildFile (*text);
            else if (arg == "--preset")
            {
                // Factory names are tried first; a user's preset of the same name has to be given
                // by its path.
                const auto* preset = presets::find (text->trim().toStdString());
                juce::File fileRead;
                const auto values = preset != nullptr ? std::optional (presetSettings (*preset))
                                                      : userPresetSettings (text->trim(), fileRead, error);
                if (! values.has_value())
                    return std::nullopt;
                // Stays empty for a factory preset, which reads no file.
                if (fileRead != juce::File())
                    options.presetFile = fileRead;
                // Before every --set, wherever it stands, so that those change the preset.
                options.settings.insert (options.settings.begin(), values->begin(), values->end());
            }
            else if (arg == "--set")
            {
                // Only the ID must not be empty. "time=" passes here, and its empty value is
                // judged when the settings are applied.
                if (! text->containsChar ('=') || text->upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                {
                    error = "--set needs ID=VALUE, not '" + *text + "'";
                    return std::nullopt;
                }
                // Split at the first '=', so the value may hold others.
                options.settings.push_back ({ text->upToFirstOccurrenceOf ("=", false, false).trim(),
                                              text->fromFirstOccurrenceOf ("=", false, false).trim() });
            }
            else if (arg == "--bpm")
            {
                // The assignment is the test: a bad number leaves bpm empty, with the reason
                // already in `error`.
                if (! (options.bpm = positiveNumber (*text, 1.0, 1000.0)))
                    return std::nullopt;
            }
            else if (arg == "--rate")
            {
                if (! (options.demoRate = positiveNumber (*text, 8000.0, 384000.0)))
                    return std::nullopt;
            }
            else if (arg == "--block")
            {
                const auto n = positiveNumber (*text, 1.0, 65536.0);
                // 64.5 is within the range but has a fraction. Either failure gets the message
                // below, which replaces the one from positiveNumber.
                if (! n.has_value() || *n != std::floor (*n))
                {
                    error = "--block needs a whole number from 1 to 65536, not '" + *text + "'";
                    return std::nullopt;
                }
                options.blockSize = (int) *n;
            }
            else
            {
                // What is left is --tail. An option added to the list above without a branch of
                // its own would end up here.
                const auto seconds = positiveNumber (*text, 0.0, 60.0);
                if (! seconds.has_value())
                    return std::nullopt;
                options.tailSeconds = *seconds;
            }
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // A file whose name starts with a dash has to be given as ./-name.wav.
            error = "unknown option " + arg + " (see --help)";
            return std::nullopt;
        }
        else if (options.input.has_value())
        {
            error = "only one input file, not both " + options.input->getFullPathName() + " and " + arg;
            return std::nullopt;
        }
        else
        {
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        }
    }

    // Checked after the loop because --rate and the input may come in either order.
    if (options.input.has_value() && options.demoRate.has_value())
    {
        error = "--rate sets the demo's rate; an input file plays at its own rate";
        return std::nullopt;
    }

    // The default goes to the current folder, not the input's: /music/take.wav gives
    // take.zu-delay.wav here. The added suffix keeps it from being the input's own name.
    options.output = output.value_or (
        options.input.has_value() ? juce::File::getCurrentWorkingDirectory().getChildFile (
            options.input->getFileNameWithoutExtension() + ".zu-delay.wav")
                                  : juce::File::getCurrentWorkingDirectory().getChildFile ("zu-delay-demo.wav"));
    return options;
}
