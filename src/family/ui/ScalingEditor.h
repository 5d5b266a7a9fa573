#pragma once

#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/HelpTooltipWindow.h"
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
//
// The shell is opaque at every size: it keeps one image, at the window's own pixels, of the
// family background and of every child's still layer (see Backdrop), and paints it under the
// children. Where a child's edge falls between two pixels the image shows through, in the same
// colours, rather than the host's window behind. It also shows the pop-up help of everything in
// it, so a tip can sit anywhere in the window, next to its control.
class ScalingEditor : public juce::AudioProcessorEditor
{
public:
    ScalingEditor (juce::AudioProcessor& plugin, std::unique_ptr<juce::Component> content);
    ~ScalingEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Draws the kept image again at the next paint, and repaints the window.
    void redrawBackdrop();

    juce::PropertiesFile::Options sharedOptions() const;

    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }
    juce::Component* getContent() const noexcept { return content.get(); }
    IoStrip* getStrip() const noexcept { return strip.get(); }
    HelpTooltipWindow& getTips() noexcept { return *tips; }
    LevelMeter* getMeter (bool output) const noexcept { return output ? outputMeter.get() : inputMeter.get(); }

    static constexpr double minScale = 0.7, maxScale = 2.5;

private:
    bool themeIsDark() const;
    void drawBackdrop (float pixelsPerUnit, int width, int height);

    FamilyLookAndFeel look; // the background's colours and the corner resizer's
    juce::Component holder;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<IoStrip> strip;
    std::unique_ptr<LevelMeter> inputMeter, outputMeter;
    std::unique_ptr<HelpTooltipWindow> tips;
    juce::Image backdrop; // the still layers, at the window's pixels
    bool backdropStale = true;
    int designWidth = 1, designHeight = 1;
    int contentHeight = 1;
    bool wasShown = false; // ever inside a window or a host's component
};
} // namespace family
