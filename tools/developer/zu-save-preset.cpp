// zu-save-preset: saves a preset as the LV2 build's preset bar saves it, for the checks that play
// it in real hosts: a VST3 preset file in ~/.vst3/presets and an LV2 preset bundle in ~/.lv2 of
// $HOME, the settings given in the parameters' own units.
//   zu-save-preset [--set ID=VALUE]... NAME
#include "PluginProcessor.h"
#include "TypedText.h"
#include "formats/lv2/Lv2PresetBundle.h"

#include <cmath>
#include <iostream>

namespace
{
bool setFromText (EchoAudioProcessor& processor, const juce::String& setting)
{
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto* parameter = params::find (id.toStdString());
    auto* target = processor.parameters.getParameter (id);
    if (parameter == nullptr || target == nullptr || ! setting.containsChar ('='))
        return false;
    const auto value = params::readTyped (*parameter, setting.fromFirstOccurrenceOf ("=", false, false).trim());
    if (std::isnan (value))
        return false;
    target->setValueNotifyingHost (target->convertTo0to1 ((float) value));
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    EchoAudioProcessor processor;
    processor.presetBank.userLibrary().setMirror (std::make_unique<lv2::PresetBundles>());
    juce::String name;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (arg == "--set" && i + 1 < argc)
        {
            if (! setFromText (processor, juce::String::fromUTF8 (argv[++i])))
            {
                std::cerr << "zu-save-preset: cannot set " << argv[i] << "\n";
                return 2;
            }
        }
        else if (name.isEmpty() && ! arg.startsWith ("-"))
            name = arg;
        else
        {
            std::cerr << "usage: zu-save-preset [--set ID=VALUE]... NAME\n";
            return 2;
        }
    }
    juce::String error;
    if (name.isEmpty() || processor.presetBank.saveAs (name, true, error) != family::PresetLibrary::Saved::saved)
    {
        std::cerr << "zu-save-preset: " << (error.isEmpty() ? juce::String ("no name given") : error) << "\n";
        return 1;
    }
    std::cout << processor.presetBank.userLibrary().fileFor (name).getFullPathName() << "\n";
    return 0;
}
