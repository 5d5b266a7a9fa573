#include "BundleHost.h"

namespace host
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such plug-in bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    if (bundle.hasFileExtension (".vst3"))
        format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "not a VST3 plug-in bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "cannot load " + bundle.getFullPathName() + ": " + message;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id,
                                              bool isHostBypass)
{
    if (isHostBypass)
        return plugin.getBypassParameter();

    const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == vst3Id)
                return parameter;
    return nullptr;
}
} // namespace host
