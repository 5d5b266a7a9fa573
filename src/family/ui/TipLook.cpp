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

juce::Rectangle<int> movedInside (juce::Rectangle<int> box, juce::Rectangle<int> area)
{
    return box.constrainedWithin (area);
}
} // namespace

juce::Rectangle<int> placeTip (juce::Rectangle<int> control, juce::Point<int> size, juce::Rectangle<int> area, int gap)
{
    const juce::Rectangle<int> box (size.x, size.y);
    const auto centredX = [&] (int y) { return movedInside (box.withCentre ({ control.getCentreX(), 0 }).withY (y), area); };
    const auto centredY = [&] (int x) { return movedInside (box.withCentre ({ 0, control.getCentreY() }).withX (x), area); };

    if (control.getBottom() + gap + size.y <= area.getBottom())
        return centredX (control.getBottom() + gap);
    if (control.getRight() + gap + size.x <= area.getRight())
        return centredY (control.getRight() + gap);
    if (control.getX() - gap - size.x >= area.getX())
        return centredY (control.getX() - gap - size.x);
    if (control.getY() - gap - size.y >= area.getY())
        return centredX (control.getY() - gap - size.y);
    return movedInside (box.withCentre (control.getCentre()), area);
}

juce::Point<int> TipLook::sizeFor (const juce::String& tip)
{
    const auto layout = layOut (tip, juce::Colours::black, (float) maxWidth - 2.0f * paddingX);
    return { (int) std::ceil (layout.getWidth() + 2.0f * paddingX) + 2 * margin,
             (int) std::ceil (layout.getHeight() + 2.0f * paddingY) + 2 * margin };
}

juce::Rectangle<int> TipLook::getTooltipBounds (const juce::String& tip, juce::Point<int> mouse, juce::Rectangle<int> parentArea)
{
    auto* parent = window != nullptr ? window->getParentComponent() : nullptr;
    const auto size = sizeFor (tip);
    // The shadow's margin may reach past the control and the window's edge: the box may not.
    const auto controlArea = control != nullptr && parent != nullptr
                                 ? parent->getLocalArea (control, control->getLocalBounds())
                                 : juce::Rectangle<int> (mouse.x, mouse.y, 1, 1);
    const auto box = placeTip (controlArea, { size.x - 2 * margin, size.y - 2 * margin }, parentArea.reduced (2), margin + 2);
    return box.expanded (margin);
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
