/*
 * Builds a row with an input knob at the left end, an output knob at the right and bypass in the
 * middle, joined by a gain match switch and a preset bar when the host offers them. Attachments
 * tie knobs and switches to the host's parameters, so their values need no handling here. The host
 * also supplies the theme, which followTheme copies into the strip's look, and the match figure,
 * which the timer keeps fresh. The constructor, resized and paint each ask ioHasMatch, so its
 * answer must stay the same for the strip's life.
 */
#include "family/ui/IoStrip.h"

#include "family/audio/IoIds.h"
#include "family/audio/IoStage.h"
#include "family/ui/KeyboardFocus.h"

namespace family
{
namespace
{
const char* const bypassTip = "Bypass: plays the sound as it came in, without this plug-in (it stays in time with the "
                              "other tracks). Your music software's own bypass button for this plug-in does the same.";
const char* const matchTip =
    "Gain match: keeps the output as loud as the sound that came in, so that when you change settings you hear what "
    "they do to the sound and not just a change in loudness. It makes up for In and for whatever the plug-in does. "
    "Out is yours to trim on top.";

void makeGainKnob (juce::Slider& slider, juce::Component& strip)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The value box is as wide as the knob's bounds in resized, 56, and accepts typing because the
    // read-only flag is false.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 16);
    slider.setTextValueSuffix (" dB");
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setNumDecimalPlacesToDisplay (1);
    slider.setWantsKeyboardFocus (false);
    strip.addAndMakeVisible (slider);
}
} // namespace

//==============================================================================
BypassToggle::BypassToggle() : juce::ToggleButton ("Bypass")
{
    setClickingTogglesState (true);
    keepOffTheKeyboard (*this);
    setTooltip (bypassTip);
}

void BypassToggle::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = familyPalette (*this);
    const auto pill = pillBounds (*this);
    if (getToggleState())
    {
        g.setColour (p.alert);
        g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
        g.setColour (p.onAccent);
    }
    else
    {
        g.setColour (highlighted ? p.textDim : p.track);
        // The 1.3 stroke reaches 0.65 beyond its path; the pill's inset of 1 keeps that inside the
        // button.
        g.drawRoundedRectangle (pill, pill.getHeight() * 0.5f, 1.3f);
        g.setColour (p.text.withAlpha ((juce::uint8) 0xbf));
    }
    g.setFont (familyFont (13.0f, false));
    g.drawText ("Bypass", pill, juce::Justification::centred, true);
}

//==============================================================================
IoStrip::IoStrip (IoHost& hostToUse)
    : host (hostToUse), inAttachment (host.ioState(), ids::inGain, inSlider),
      outAttachment (host.ioState(), host.ioOutputId(), outSlider)
{
    look.setDark (false);
    setLookAndFeel (&look);
    look.setDark (host.ioDark());

    makeGainKnob (inSlider, *this);
    makeGainKnob (outSlider, *this);
    // Has to follow makeGainKnob, which sets 0 dB for both knobs. The input returns to its
    // parameter's default instead, held as 0 to 1 and so converted to the knob's range first.
    // Without the parameter, 0 dB stays.
    if (auto* inGain = host.ioState().getParameter (ids::inGain))
        inSlider.setDoubleClickReturnValue (true, (double) inGain->convertFrom0to1 (inGain->getDefaultValue()));
    inSlider.setTooltip ("Input gain: turns the sound up or down before this plug-in hears it. Double-click to go "
                         "back to where it starts.");
    outSlider.setTooltip ("Output gain: turns what comes out of this plug-in up or down. Double-click for 0 dB.");

    if (host.ioHasMatch())
    {
        // The attachment passes on the toggle state, so a click has to flip it.
        matchButton.setClickingTogglesState (true);
        keepOffTheKeyboard (matchButton);
        matchButton.setTooltip (matchTip);
        addAndMakeVisible (matchButton);
        matchAttachment = std::make_unique<ButtonAttachment> (host.ioState(), ids::gainMatch, matchButton);
    }
    addAndMakeVisible (bypassToggle);
    if (auto* presets = host.ioPresets())
    {
        presetBar = std::make_unique<PresetBar> (*presets);
        addAndMakeVisible (*presetBar);
    }
    bypassAttachment = std::make_unique<ButtonAttachment> (host.ioState(), ids::bypass, bypassToggle);

    // Comes after the children are added, so that the theme set above reaches them too.
    sendLookAndFeelChange();
    // Only the match read-out moves by itself; a theme switch reaches the strip through the
    // shell that holds it.
    if (host.ioHasMatch())
        startTimer (125);
}

IoStrip::~IoStrip() { setLookAndFeel (nullptr); }

juce::String IoStrip::matchText (float decibels)
{
    return juce::String (decibels < 0.0f ? juce::CharPointer_UTF8 ("\xe2\x88\x92") : juce::CharPointer_UTF8 ("+"))
        + juce::String (std::abs (decibels), 1) + " dB";
}

void IoStrip::resized()
{
    const int w = getWidth(), h = getHeight();
    inSlider.setBounds (4, 6, 56, h - 18);
    outSlider.setBounds (w - 60, 6, 56, h - 18);
    const int y0 = (h - 28) / 2;
    // The preset bar, then the rest of the middle, centred as one row.
    constexpr int barGap = 28;
    // With match: button 80, gap 8, read-out 66, gap 20, bypass 84, together 258. Without it,
    // bypass alone takes 84.
    const int middle = host.ioHasMatch() ? 258 : 84;
    const int barWidth = presetBar != nullptr ? PresetBar::width + barGap : 0;
    if (presetBar != nullptr)
        presetBar->setBounds ((w - barWidth - middle) / 2, y0, PresetBar::width, PresetBar::height);
    // Moving the middle right by half of the bar and its gap centres both as one. With no bar and
    // a width of 700, the match group starts at (700 - 258) / 2 = 221 and ends at 479, again 221
    // from the edge.
    const int shift = barWidth / 2;
    if (host.ioHasMatch())
    {
        const int x0 = (w - 258) / 2 + shift;
        matchButton.setBounds (x0, y0, 80, 28);
        matchLabelArea = { x0 + 88, y0, 66, 28 };
        bypassToggle.setBounds (x0 + 174, y0, 84, 28);
    }
    else
    {
        bypassToggle.setBounds ((w - 84) / 2 + shift, y0, 84, 28);
        matchLabelArea = {};
    }
}

void IoStrip::paintBackdrop (juce::Graphics& g)
{
    const auto& p = look.palette;
    g.fillAll (p.backgroundBottom);
    g.setColour (p.textDim.withAlpha ((juce::uint8) 0x29));
    g.fillRect (0, 0, getWidth(), 1);
}

void IoStrip::paint (juce::Graphics& g)
{
    // When the backdrop is kept, only the read-out is drawn here, so whatever stays still belongs
    // in paintBackdrop.
    if (! backdropIsKept (*this))
        paintBackdrop (g);
    const auto& p = look.palette;
    if (host.ioHasMatch() && matchButton.getToggleState())
    {
        g.setColour (p.text.withAlpha ((juce::uint8) 0xcc));
        g.setFont (familyFont (12.0f, true));
        g.drawText (matchText (host.ioStage().shownMatchDb()), matchLabelArea, juce::Justification::centredLeft, true);
    }
}

// Returns true only when the theme really changed, which tells the caller that the backdrop is out
// of date.
bool IoStrip::followTheme()
{
    if (look.dark == host.ioDark())
        return false;
    look.setDark (host.ioDark());
    sendLookAndFeelChange();
    return true;
}

void IoStrip::timerCallback()
{
    if (followTheme())
        backdropChanged (*this);
    // Eight times a second, only the read-out's area is repainted, not the whole strip. Before the
    // first layout that area is empty and nothing is asked for.
    if (matchButton.getToggleState())
    {
        const auto area = matchLabelArea.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    }
}
} // namespace family
