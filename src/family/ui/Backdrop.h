#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
// A component whose still layer (its background, captions and scales) changes only with the theme
// or a caption. Inside a scaling shell that layer is drawn once into the shell's image at the
// window's own pixels, and the component's paint draws only what moves; standing alone, the
// component paints both.
class Backdrop
{
public:
    virtual ~Backdrop() = default;

    // Draws the still layer, in the component's own coordinates.
    virtual void paintBackdrop (juce::Graphics&) = 0;
};

// Whether a scaling shell keeps `component`'s still layer, so its paint leaves it out.
bool backdropIsKept (const juce::Component& component);

// The family background, top to bottom of a component that spans the shell's upper part (the
// content or a meter). Under a shell, which lays the same background across the window, nothing.
void fillFamilyBackground (juce::Graphics& g, const juce::Component& component, juce::Colour top, juce::Colour bottom);

// The still layer of `component` has changed: the shell draws its image again, or the component
// repaints when it stands alone.
void backdropChanged (juce::Component& component);
} // namespace family
