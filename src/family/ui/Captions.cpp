/*
 * Sets the words around a control: the caption as drawn and the line that reports its value, both
 * with the name in capitals.
 */
#include "family/ui/Captions.h"

namespace family
{
void drawCaption (juce::Graphics& g, const FamilyLookAndFeel& look, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (look.palette.textDim);
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.12f));
    // The last argument ends a too wide caption in an ellipsis.
    g.drawText (text.toUpperCase(),
                juce::Rectangle<float> ((float) area.getX(), (float) area.getY(), (float) area.getWidth(), 14.0f),
                juce::Justification::centred, true);
}

juce::String guideText (const juce::String& name, const juce::String& value)
{
    return name.toUpperCase() + "  " + value;
}
} // namespace family
