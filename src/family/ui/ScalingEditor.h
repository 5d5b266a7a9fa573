#pragma once

#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/HelpTooltipWindow.h"
#include "family/ui/IoStrip.h"
#include "family/ui/LevelMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace family
{
// The editor window hosts see: the plug-in's own content with, when the processor is an IoHost,
// an input meter at the left, an output meter at the right and the I/O strip along the bottom.
// Everything is laid out once at its unscaled size and drawn through one scale transform, so the
// window resizes at a fixed aspect ratio (70 % to 250 %) without any re-layout. The scale the
// user chose (with the corner grip, or from the size menu that a click on the grip or a
// right-click on an empty part of the window opens) is remembered in the shared settings for the
// next editor; a size a host forces on the window is not a choice, and is not remembered. Some
// hosts keep a window's opening size as its least, so the menu is how to shrink it there: the
// next window opens at the chosen size.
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
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The colour a host's window shows around the editor, where it keeps more room than asked.
    juce::Colour surroundColour() const noexcept { return look.palette.backgroundBottom; }

    // Draws the kept image again at the next paint, and repaints the window.
    void redrawBackdrop();

    juce::PropertiesFile::Options sharedOptions() const;

    // Sizes the window at `scale` (kept within the limits) as the user's choice.
    void chooseScale (double scale);
    double getChosenScale() const noexcept { return chosenScale; }

    // The sizes the size menu offers.
    static constexpr std::array<double, 9> menuScales { 0.7, 0.8, 0.9, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5 };
    // The size menu: the sizes above, the chosen one ticked (their IDs are their indices + 1), and
    // a note when the host keeps the window at another size.
    juce::PopupMenu sizeMenu();
    static constexpr int notAtChosenSizeItem = 100;
    // Opens the size menu inside the window, at a place on the screen or beside `target`; a pick
    // sizes the window.
    void showSizeMenu (juce::Rectangle<int> screenArea);
    void showSizeMenu (juce::Component& target);
    juce::Component* getCorner() const noexcept { return resizableCorner.get(); }

    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }
    juce::Component* getContent() const noexcept { return content.get(); }
    IoStrip* getStrip() const noexcept { return strip.get(); }
    HelpTooltipWindow& getTips() noexcept { return *tips; }
    LevelMeter* getMeter (bool output) const noexcept { return output ? outputMeter.get() : inputMeter.get(); }

    static constexpr double minScale = 0.7, maxScale = 2.5;

    // The window's fixed shape, width / height: the exact ratio, or the nearest float above it
    // when the exact ratio's nearest float lies below.
    // The framework's VST3 view divides a width by the ratio in single precision and takes the
    // smallest whole height that holds the result, so a ratio a hair too small there makes every
    // height one pixel taller than the design's (599 for 598).
    static double aspectRatioOf (int width, int height) noexcept;

private:
    bool themeIsDark() const;
    bool isEmptyPart (juce::Component* clicked) const;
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
    double chosenScale = 1.0;
    juce::Rectangle<int> gripStart; // the window's bounds when a drag of the grip began
};
} // namespace family
