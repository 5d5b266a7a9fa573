#pragma once

#include "family/ui/FamilyLookAndFeel.h"

namespace family
{
// Where a tip of `size` goes beside `control`, `gap` away, wholly inside `area`: below the
// control, else to its right, else to its left, else above it, centred on the control along that
// side and moved inside the area. Only when no side has room does it overlap the control.
juce::Rectangle<int> placeTip (juce::Rectangle<int> control, juce::Point<int> size, juce::Rectangle<int> area, int gap);

// The look of a pop-up help tip: the family font in the palette of the control it describes, in
// a soft rounded box beside that control. The tooltip window that uses it says which control that
// is before each tip.
class TipLook : public FamilyLookAndFeel
{
public:
    juce::Rectangle<int> getTooltipBounds (const juce::String& tip, juce::Point<int> mouse,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The box's size for a tip, without its shadow's margin.
    static juce::Point<int> boxSizeFor (const juce::String& tip);

    juce::Component* window = nullptr; // the tooltip window: its parent's coordinates are the bounds'
    juce::Component::SafePointer<juce::Component> control;

    static constexpr int margin = 6; // room for the shadow around the box
    static constexpr int maxWidth = 280;
};
} // namespace family
