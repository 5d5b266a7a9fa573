// zu-presets: writes the factory presets as VST3 preset files, one "<name>.vstpreset" a preset.
//   zu-presets BUNDLE OUT-DIR
// Each file is written by the VST3 SDK's own preset writer inside the framework's hosting, from
// the built bundle: its class ID, and its component and controller states exactly as the plug-in
// writes them after it has taken the preset's values from the table. Run by the build.
#include "BundleHost.h"
#include "Presets.h"
#include "family/state/NumberText.h"

#include <iostream>

namespace
{
// The plug-in's own state document for a preset: every parameter, in the plug-in's own format.
juce::MemoryBlock stateDocument (const presets::Preset& preset)
{
    juce::XmlElement document ("STATE");
    // The name the plug-in's preset bar shows once a host has loaded the file.
    document.setAttribute ("presetName", preset.name);
    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        auto* parameter = document.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", params::table[i].id);
        parameter->setAttribute ("value", family::numberText (preset.values[i]));
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (document, state);
    return state;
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
        host::setComponentState (*plugin, stateDocument (preset));
        const auto file = host::presetFile (*plugin);
        const auto target = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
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
    if (argc != 3)
    {
        std::cerr << "usage: zu-presets BUNDLE OUT-DIR\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    const auto here = juce::File::getCurrentWorkingDirectory();
    return run (here.getChildFile (juce::String::fromUTF8 (argv[1])),
                here.getChildFile (juce::String::fromUTF8 (argv[2])));
}
