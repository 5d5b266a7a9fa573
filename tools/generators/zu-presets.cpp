// zu-presets: writes the factory presets as VST3 preset files, one "<name>.vstpreset" a preset.
//   zu-presets BUNDLE OUT-DIR FILE...
// FILE... are the file names the build expects, which it reads from the table's source: they must
// be the table's own, in its order, or nothing is written.
// Each file is written by the VST3 SDK's own preset writer inside the framework's hosting, from
// the built bundle: its class ID, and the component state its wrapper hands a host once the
// plug-in has taken the preset's values from the table, without the bypass's element, so that a
// host loading the preset leaves the bypass as it is (the controller keeps no state). Run by the
// build.
#include "BundleHost.h"
#include "Presets.h"
#include "family/state/NumberText.h"

#include <iostream>

namespace
{
// The plug-in's own state document for a preset: every parameter a preset carries, in the
// plug-in's own format.
juce::XmlElement stateDocument (const presets::Preset& preset)
{
    juce::XmlElement document ("STATE");
    // The name the plug-in's preset bar shows once a host has loaded the file.
    document.setAttribute ("presetName", preset.name);
    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        if (! params::presetsCarry (params::table[i].id))
            continue;
        auto* parameter = document.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", params::table[i].id);
        parameter->setAttribute ("value", family::numberText (preset.values[i]));
    }
    return document;
}

juce::MemoryBlock binaryOf (const juce::XmlElement& document)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (document, state);
    return state;
}

// The plug-in's state inside the framework's envelope at the start of `wrapped`: eight bytes, then
// the text, whose length the second four give, and its terminating zero. Zero when it is not one.
std::size_t envelopeSize (const juce::MemoryBlock& wrapped)
{
    if (wrapped.getSize() < 8)
        return 0;
    const auto size =
        9 + (std::size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (wrapped.getData(), 4));
    return size <= wrapped.getSize() ? size : 0;
}

// Whether `written` holds the preset `document` holds: its name, and the same parameters in the
// same order with the same values (written as the plug-in writes numbers).
bool holdsThePreset (const juce::XmlElement& written, const juce::XmlElement& document)
{
    if (written.getStringAttribute ("presetName") != document.getStringAttribute ("presetName")
        || written.getNumChildElements() != document.getNumChildElements())
        return false;
    for (int i = 0; i < document.getNumChildElements(); ++i)
    {
        const auto* ours = document.getChildElement (i);
        const auto* theirs = written.getChildElement (i);
        if (theirs->getStringAttribute ("id") != ours->getStringAttribute ("id")
            || (float) theirs->getDoubleAttribute ("value") != (float) ours->getDoubleAttribute ("value"))
            return false;
    }
    return true;
}

// The component state for the preset: the bundle takes the preset's state as a host restores a
// project and writes its own state back, which keeps the bypass it had. That state without the
// bypass's element, followed by the wrapper's own trailer, is what the wrapper would hand a host
// for the preset. Empty, and a reason in `error`, when the bundle did not take the preset as it is.
juce::MemoryBlock componentStateFor (juce::AudioPluginInstance& plugin, const juce::XmlElement& document,
                                     juce::String& error)
{
    host::setComponentState (plugin, binaryOf (document));
    const auto wrapped = host::componentState (plugin);
    const auto stateEnd = envelopeSize (wrapped);
    auto written = stateEnd > 0 ? juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) stateEnd) : nullptr;
    if (written != nullptr)
        if (auto* bypass = written->getChildByAttribute ("id", ids::bypass))
            written->removeChildElement (bypass, true);
    if (written == nullptr || ! holdsThePreset (*written, document))
    {
        error = "the bundle does not give back the preset \"" + document.getStringAttribute ("presetName") + "\"";
        return {};
    }
    auto component = binaryOf (*written);
    component.append (juce::addBytesToPointer (wrapped.getData(), (int) stateEnd), wrapped.getSize() - stateEnd);
    return component;
}

juce::String fileNameOf (const presets::Preset& preset) { return juce::String (preset.name) + ".vstpreset"; }

// Empty when `expected` names the table's files in its order; otherwise what differs.
juce::String differenceFromTheTable (const juce::StringArray& expected)
{
    juce::StringArray table;
    for (const auto& preset : presets::table)
        table.add (fileNameOf (preset));
    if (expected == table)
        return {};
    return "the build expects the files \"" + expected.joinIntoString ("\", \"") + "\", the preset table names \""
        + table.joinIntoString ("\", \"") + "\"";
}

int run (const juce::File& bundle, const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::cerr << "zu-presets: cannot make " << folder.getFullPathName() << "\n";
        return 1;
    }
    for (const auto& preset : presets::table)
    {
        juce::String error;
        auto plugin = host::loadBundle (bundle, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "zu-presets: " << error << "\n";
            return 1;
        }
        const auto component = componentStateFor (*plugin, stateDocument (preset), error);
        if (component.isEmpty())
        {
            std::cerr << "zu-presets: " << error << "\n";
            return 1;
        }
        const auto file = host::presetFileWith (*plugin, component);
        const auto target = folder.getChildFile (fileNameOf (preset));
        if (file.isEmpty() || ! target.replaceWithData (file.getData(), file.getSize()))
        {
            std::cerr << "zu-presets: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: zu-presets BUNDLE OUT-DIR FILE...\n";
        return 2;
    }
    juce::StringArray expected;
    for (int i = 3; i < argc; ++i)
        expected.add (juce::String::fromUTF8 (argv[i]));
    if (const auto difference = differenceFromTheTable (expected); difference.isNotEmpty())
    {
        std::cerr << "zu-presets: " << difference
                  << " (the build reads the names from the rows of src/Presets.h when it configures: configure again, "
                     "or teach zu_factory_preset_files in tools/CMakeLists.txt the rows' layout)\n";
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    const auto here = juce::File::getCurrentWorkingDirectory();
    return run (here.getChildFile (juce::String::fromUTF8 (argv[1])),
                here.getChildFile (juce::String::fromUTF8 (argv[2])));
}
