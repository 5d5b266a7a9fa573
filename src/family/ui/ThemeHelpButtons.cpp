/*
 * Paints two round icon buttons from simple shapes, each at a fixed size centred in whatever
 * bounds it is given, with colours looked up from the palette at every paint. The theme button
 * only draws itself and leaves the click to its owner, while the help button sets its own click
 * action and reads the shared help state back as it paints.
 */
#include "family/ui/ThemeHelpButtons.h"

#include "family/state/Settings.h"
#include "family/ui/FamilyLookAndFeel.h"

namespace family
{
ThemeButton::ThemeButton() : juce::Button ("theme")
{
    setTooltip ("Switch light / dark");
    setWantsKeyboardFocus (false);
}

void ThemeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    g.setColour (highlighted || down ? p.text : p.textDim);
    const float x0 = (float) (getWidth() - 16) / 2.0f, y0 = (float) (getHeight() - 16) / 2.0f;
    // The 1.5 line is centred on the ellipse: 0.75 + 14.5 + 0.75 fills the 16 pixel icon exactly.
    g.drawEllipse (x0 + 0.75f, y0 + 0.75f, 14.5f, 14.5f, 1.5f);
    juce::Path half;
    // JUCE measures these angles clockwise from the top, so 0 to pi fills the right half.
    half.addPieSegment (x0 + 2.5f, y0 + 2.5f, 11.0f, 11.0f, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}

HelpButton::HelpButton() : juce::Button ("help")
{
    setTooltip ("Pop-up help: on or off");
    setWantsKeyboardFocus (false);
    // The toggle lives in onClick itself, so an owner that assigns its own onClick replaces it.
    // The repaint is needed because the help state is kept outside the button, and it covers this
    // button only.
    onClick = [this]
    {
        toggleHelp();
        repaint();
    };
}

void HelpButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    const float x0 = (float) (getWidth() - 18) / 2.0f, y0 = (float) (getHeight() - 18) / 2.0f;
    juce::Colour mark;
    if (helpOn())
    {
        g.setColour (p.accent);
        g.fillEllipse (x0, y0, 18.0f, 18.0f);
        mark = p.onAccent;
    }
    else
    {
        mark = highlighted || down ? p.text : p.textDim;
        g.setColour (mark);
        g.drawEllipse (x0 + 0.75f, y0 + 0.75f, 16.5f, 16.5f, 1.5f);
    }
    g.setColour (mark);
    g.setFont (familyFont (13.0f, false));
    g.drawText ("?", juce::roundToInt (x0), juce::roundToInt (y0), 18, 18, juce::Justification::centred, false);
}
} // namespace family
