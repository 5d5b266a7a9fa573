#pragma once

#include "family/state/PresetLibrary.h"

// In the LV2 build a preset saved in the window is also written where LV2 hosts find the user's
// presets: a bundle of its own in ~/.lv2, as hosts write theirs, with every port's value and the
// plug-in's state.
namespace lv2
{
class PresetBundles : public family::PresetMirror
{
public:
    explicit PresetBundles (juce::File folder = defaultFolder());

    static juce::File defaultFolder(); // ~/.lv2
    juce::File bundleFor (const juce::String& stem) const;

    bool write (const juce::String& name, const juce::String& stem, const juce::ValueTree& state,
                juce::String& error) override;
    void remove (const juce::String& stem) override;

private:
    juce::File folder;
};
} // namespace lv2
