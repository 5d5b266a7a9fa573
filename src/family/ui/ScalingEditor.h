#pragma once

#include "family/ui/IoStrip.h"
#include "family/ui/LevelMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace family
{
// The editor window hosts see: the plug-in's own content with, when the processor is an IoHost,
// an input meter at the left, an output meter at the right and the I/O strip along the bottom.
// Everything is laid out once at its unscaled size and drawn through one scale transform, so the
// window resizes at a fixed aspect ratio (70 % to 250 %) without any re-layout. The scale is
// remembered in the shared settings for the next editor.
class ScalingEditor : public juce::AudioProcessorEditor
{
public:
    ScalingEditor (juce::AudioProcessor& plugin, std::unique_ptr<juce::Component> content);
    ~ScalingEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    juce::PropertiesFile::Options sharedOptions() const;

    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }
    juce::Component* getContent() const noexcept { return content.get(); }
    IoStrip* getStrip() const noexcept { return strip.get(); }
    LevelMeter* getMeter (bool output) const noexcept { return output ? outputMeter.get() : inputMeter.get(); }

    static constexpr double minScale = 0.7, maxScale = 2.5;

private:
    juce::Component holder;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<IoStrip> strip;
    std::unique_ptr<LevelMeter> inputMeter, outputMeter;
    int designWidth = 1, designHeight = 1;
    int contentHeight = 1;
    bool wasShown = false; // ever inside a window or a host's component
};
} // namespace family
