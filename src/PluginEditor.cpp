#include "PluginEditor.h"

GenericEchoContent::GenericEchoContent (juce::AudioProcessor& processor, family::IoHost& hostToUse)
    : host (hostToUse), controls (processor)
{
    look.setDark (false);
    setLookAndFeel (&look);
    applyTheme();
    // The generic editor calls itself opaque, but draws on the family background here.
    controls.setOpaque (false);
    addAndMakeVisible (controls);
    setSize (700, 520);
    startTimer (50);
}

GenericEchoContent::~GenericEchoContent()
{
    setLookAndFeel (nullptr);
}

void GenericEchoContent::applyTheme()
{
    look.setDark (host.ioDark());
    const auto& p = look.palette;
    // The generic controls paint with the framework's own colour ids: give them the palette's.
    look.setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::transparentBlack);
    look.setColour (juce::ComboBox::backgroundColourId, p.raised);
    look.setColour (juce::ComboBox::textColourId, p.text);
    look.setColour (juce::ComboBox::outlineColourId, p.track);
    look.setColour (juce::ComboBox::arrowColourId, p.textDim);
    look.setColour (juce::PopupMenu::backgroundColourId, p.raised);
    look.setColour (juce::PopupMenu::textColourId, p.text);
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent.withAlpha ((juce::uint8) 0x40));
    look.setColour (juce::PopupMenu::highlightedTextColourId, p.text);
    look.setColour (juce::Label::textColourId, p.text);
    look.setColour (juce::PropertyComponent::backgroundColourId, juce::Colours::transparentBlack);
    look.setColour (juce::PropertyComponent::labelTextColourId, p.text);
    look.setColour (juce::ScrollBar::thumbColourId, p.track);
    look.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    look.setColour (juce::Slider::textBoxTextColourId, p.text);
    look.setColour (juce::Slider::textBoxOutlineColourId, p.track);
    look.setColour (juce::TextButton::buttonColourId, p.accent);
    look.setColour (juce::TextButton::buttonOnColourId, p.accent);
    look.setColour (juce::TextButton::textColourOnId, p.onAccent);
    look.setColour (juce::TextButton::textColourOffId, p.text);
    sendLookAndFeelChange();
    repaint();
}

void GenericEchoContent::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                     bool highlighted, bool down)
{
    // A choice shown as a row of buttons: the chosen one filled, the others outlined.
    if (button.getRadioGroupId() != 0)
        button.getProperties().set ("quiet", ! button.getToggleState());
    FamilyLookAndFeel::drawButtonBackground (g, button, colour, highlighted, down);
}

void GenericEchoContent::timerCallback()
{
    if (look.dark != host.ioDark())
        applyTheme();
}

void GenericEchoContent::paint (juce::Graphics& g)
{
    const auto& p = look.palette;
    g.setGradientFill (juce::ColourGradient (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, (float) getHeight(), false));
    g.fillAll();
}

void GenericEchoContent::resized()
{
    controls.setBounds (getLocalBounds().reduced (40, 0));
}
