/*
 * Measures, places and draws the pop-up tips. The tooltip window first asks for bounds, which come
 * from measuring the text and finding room beside the control, and later has the tip drawn at that
 * size. The two steps must agree: the bounds are grown by margin to hold the shadow and drawing
 * takes the same margin off again, while layOut and the padding constants serve both.
 */
#include "family/ui/TipLook.h"

namespace family
{
namespace
{
constexpr float paddingX = 10.0f, paddingY = 7.0f, cornerRadius = 6.0f;

juce::TextLayout layOut (const juce::String& tip, juce::Colour colour, float width)
{
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.setJustification (juce::Justification::topLeft);
    text.setLineSpacing (1.5f);
    text.append (tip, familyFont (12.5f, false), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, width);
    return layout;
}

} // namespace

// Tries below, right, left, then above, and takes the first side with room along that one axis;
// constrainedWithin then slides the box along the other, so a control near a corner still gets a
// whole tip. With a control ending at y = 100, a gap of 6 and a box 30 high, an area ending at 140
// has room below (136) and one ending at 130 does not. If no side has room, the box is centred
// over the control.
juce::Rectangle<int> placeTip (juce::Rectangle<int> control, juce::Point<int> size, juce::Rectangle<int> area, int gap)
{
    const juce::Rectangle<int> box (size.x, size.y);
    const auto centredX = [&] (int y) {
        return box.withCentre ({ control.getCentreX(), 0 }).withY (y).constrainedWithin (area);
    };
    const auto centredY = [&] (int x) {
        return box.withCentre ({ 0, control.getCentreY() }).withX (x).constrainedWithin (area);
    };

    if (control.getBottom() + gap + size.y <= area.getBottom())
        return centredX (control.getBottom() + gap);
    if (control.getRight() + gap + size.x <= area.getRight())
        return centredY (control.getRight() + gap);
    if (control.getX() - gap - size.x >= area.getX())
        return centredY (control.getX() - gap - size.x);
    if (control.getY() - gap - size.y >= area.getY())
        return centredX (control.getY() - gap - size.y);
    return box.withCentre (control.getCentre()).constrainedWithin (area);
}

juce::Point<int> TipLook::boxSizeFor (const juce::String& tip)
{
    // The colour has no effect on the size, so any will do here.
    const auto layout = layOut (tip, juce::Colours::black, (float) maxWidth - 2.0f * paddingX);
    // Rounded up so the drawing width is never less than the measured one, which could wrap a word
    // onto an extra line. Text 150.3 wide gives 171, and 151 remains once the padding is off.
    return { (int) std::ceil (layout.getWidth() + 2.0f * paddingX),
             (int) std::ceil (layout.getHeight() + 2.0f * paddingY) };
}

juce::Rectangle<int> TipLook::getTooltipBounds (const juce::String& tip, juce::Point<int> mouse,
                                                juce::Rectangle<int> parentArea)
{
    auto* parent = window != nullptr ? window->getParentComponent() : nullptr;
    // Converted to the parent's coordinates, in which the window is placed. With no control or no
    // parent, a single pixel at the mouse stands in for it.
    const auto controlArea = control != nullptr && parent != nullptr
        ? parent->getLocalArea (control, control->getLocalBounds())
        : juce::Rectangle<int> (mouse.x, mouse.y, 1, 1);
    // The box keeps clear of the control and inside the window; its shadow's margin may not.
    return placeTip (controlArea, boxSizeFor (tip), parentArea.reduced (2), margin + 2).expanded (margin);
}

void TipLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto box = juce::Rectangle<float> ((float) width, (float) height).reduced ((float) margin);
    juce::Path shape;
    shape.addRoundedRectangle (box, cornerRadius);
    drawShadow (g, shape, palette, 0.12f, 0.5f, margin, 2);
    g.setColour (palette.raised);
    g.fillPath (shape);
    g.setColour (palette.textDim.withAlpha ((juce::uint8) 0x59));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
    layOut (text, palette.text, box.getWidth() - 2.0f * paddingX).draw (g, box.reduced (paddingX, paddingY));
}
} // namespace family
