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
// The VST3 client's view of a hosted plug-in: where the preset file comes from.
struct PresetFiles : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { file = client.getPreset(); }
    juce::MemoryBlock file;
};

// The plug-in's own state document for a preset: every parameter, in the plug-in's own format.
juce::MemoryBlock componentState (const presets::Preset& preset)
{
    juce::XmlElement document ("STATE");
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

// What a host hands the hosted plug-in as its state: the component's state inside the hosting's
// own document.
juce::MemoryBlock hostState (const juce::MemoryBlock& component)
{
    juce::XmlElement document ("VST3PluginState");
    document.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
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
        const auto state = hostState (componentState (preset));
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        PresetFiles files;
        plugin->getExtensions (files);
        const auto target = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        if (files.file.isEmpty() || ! target.replaceWithData (files.file.getData(), files.file.getSize()))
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
    return run (here.getChildFile (juce::String::fromUTF8 (argv[1])), here.getChildFile (juce::String::fromUTF8 (argv[2])));
}
