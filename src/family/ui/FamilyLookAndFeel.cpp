/*
 * Draws the family's controls from one palette and supplies their fonts.
 * FamilyLookAndFeel::setDark picks the light or dark palette and copies parts of it into the
 * framework's colour ids, so the framework's own drawing matches; the draw methods here read the
 * palette directly at each paint. It has to run before the first paint, since the colours are
 * transparent until then. The free functions hold the shapes, shadows and fonts that the draw
 * methods share, and can be used by other components, which reach the palette through
 * familyPalette.
 */
#include "family/ui/FamilyLookAndFeel.h"

#include <FamilyFonts.h> // made by the build from the font files

namespace family
{
namespace
{
FamilyPalette darkPalette()
{
    using C = juce::Colour;
    // Positional: the values follow the field order of FamilyPalette, so a field added or moved
    // there has to be added or moved here and in light(). Colours are ARGB; the sheen's alpha of
    // 0x0f is 15/255, about 6 % white.
    return { C (0xff1f1d1a), C (0xff151412), C (0xff2a2724), C (0x0fffffff), C (0xffefece6),
             C (0xff958e83), C (0xff3b3833), C (0xffff9447), C (0xffff6b7a), C (0xff1f1005),
             C (0xfff2f3f5), C (0xff1b1a17), C (0xff403c36), C (0xff86c065), 3.2f };
}

juce::Typeface::Ptr builtInTypeface (bool light)
{
    // Both faces are made from the embedded font data on the first call and kept, so later calls
    // only copy a pointer.
    static const juce::Typeface::Ptr faces[] = {
        juce::Typeface::createSystemTypefaceFor (fonts::InterRegular_otf, fonts::InterRegular_otfSize),
        juce::Typeface::createSystemTypefaceFor (fonts::InterLight_otf, fonts::InterLight_otfSize),
    };
    return faces[light ? 1 : 0];
}

bool helveticaNeueInstalled()
{
    // Listing the installed typefaces is slow, so it is asked once; a font installed later is not
    // noticed while this code stays loaded.
    static const bool installed = juce::Font::findAllTypefaceNames().contains ("Helvetica Neue");
    return installed;
}

// Horizontal slider styles take the wide thumb.
bool isHorizontal (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

// Zero has to lie strictly inside the range: -12 to 12 is bipolar, 0 to 1 and -1 to 0 are not.
bool isBipolar (const juce::Slider& slider) { return slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0; }
} // namespace

FamilyPalette FamilyPalette::light()
{
    using C = juce::Colour;
    // In the same field order as darkPalette. The sheen is fully transparent here, and a strength
    // of 1 leaves shadow opacities as the callers give them.
    return { C (0xfff8f4ec), C (0xffeee9df), C (0xfffdfbf6), C (0x00000000), C (0xff26231e),
             C (0xff8f897e), C (0xffe6e0d4), C (0xffef7d2d), C (0xffd8444f), C (0xffffffff),
             C (0xffffffff), C (0xffede8de), C (0xffffffff), C (0xff5f9a48), 1.0f };
}

juce::Rectangle<float> pillBounds (const juce::Component& c)
{
    // The clamp keeps a component narrower or lower than 2 px from giving a negative size.
    return { 1.0f, 1.0f, (float) std::max (0, c.getWidth() - 2), (float) std::max (0, c.getHeight() - 2) };
}

juce::Rectangle<float> outlinePillBounds (const juce::Component& c)
{
    // An outline is stroked half to each side of this edge: at 1.3 px wide it reaches 0.65 px
    // outwards, to 0.85 px from the component's border, so it is not clipped.
    return { 1.5f, 1.5f, (float) std::max (0, c.getWidth() - 3), (float) std::max (0, c.getHeight() - 3) };
}

juce::Colour shadowColour (const FamilyPalette& palette, float opacity, float cap)
{
    // For example, an opacity of 0.18 with a cap of 0.6 stays 0.18 in the light theme and becomes
    // 0.18 * 3.2 = 0.576 in the dark one; 0.2 would give 0.64 and be capped.
    return juce::Colours::black.withAlpha (std::min (opacity * palette.shadowStrength, cap));
}

// Call this before filling the shape: the shadow also lies under the shape itself and would darken
// it if drawn afterwards.
void drawShadow (juce::Graphics& g, const juce::Path& shape, const FamilyPalette& palette, float opacity, float cap,
                 int radius, int offsetY)
{
    juce::DropShadow (shadowColour (palette, opacity, cap), radius, { 0, offsetY }).drawForPath (g, shape);
}

// Meant for opaque colours: where two bands overlap, translucent ones would blend twice and show
// as stripes.
void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    // In bands of one colour: the family's backgrounds run over a few shades only, so 64 bands
    // look exactly like a smooth ramp, and solid fills cost a fraction of the framework's
    // per-pixel gradient on a large window. Each band reaches at least one whole device pixel into
    // the next, which paints over it, so no partly covered row is left where a band edge falls
    // inside a pixel, at any scale.
    constexpr int bands = 64;
    const float bandHeight = area.getHeight() / (float) bands;
    // The size of one device pixel in drawing units; the lower limit avoids a division by zero. At
    // scale 2 a pixel is 0.5 and the overlap 1 unit, or two device pixels; at scale 0.5 a pixel is
    // 2 and the overlap 3 units, or one and a half.
    const float pixel = 1.0f / std::max (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float overlap = std::max (1.0f, 1.5f * pixel);
    for (int i = 0; i < bands; ++i)
    {
        const float y = area.getY() + bandHeight * (float) i;
        // The last band has no successor to cover an overlap, so it ends exactly at the area's
        // bottom.
        const float h = i == bands - 1 ? area.getBottom() - y : bandHeight + overlap;
        // Each band takes the blend at its own middle: the first is 0.5/64 of the way from top to
        // bottom, the last 63.5/64.
        g.setColour (top.interpolatedWith (bottom, ((float) i + 0.5f) / (float) bands));
        g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), h));
    }
}

bool isDisabled (const juce::Component& c)
{
    for (const auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return true;
    return false;
}

const FamilyPalette& familyPalette (const juce::Component& component)
{
    // The reference returned points into the look and feel itself: it follows later setDark calls
    // and must not be kept beyond that object's life.
    if (auto* look = dynamic_cast<FamilyLookAndFeel*> (&component.getLookAndFeel()))
        return look->palette;
    static const FamilyPalette fallback = FamilyPalette::light();
    return fallback;
}

juce::Font familyFont (float height, bool light)
{
    // A layout that has shrunk to nothing may ask for a height of 0 or less; it gets 0.1 instead.
    const float h = juce::jlimit (0.1f, 10000.0f, height);
    if (helveticaNeueInstalled())
        return juce::Font ("Helvetica Neue", light ? "Light" : "Regular", h);
    // The weight is already chosen by the face, so only the height is left to set.
    return juce::Font (builtInTypeface (light)).withHeight (h);
}

//==============================================================================
// Every colour starts transparent black and the shadow strength at 1, until setDark.
FamilyLookAndFeel::FamilyLookAndFeel() = default;

FamilyLookAndFeel::~FamilyLookAndFeel() = default;

// Replaces the palette first, then derives the colour ids from it. Text boxes already made by
// createSliderTextBox hold copies of the earlier colours and keep them until they are made again
// or recoloured.
void FamilyLookAndFeel::setDark (bool shouldBeDark)
{
    dark = shouldBeDark;
    palette = dark ? darkPalette() : FamilyPalette::light();
    const auto& p = palette;
    setColour (juce::Slider::textBoxTextColourId, p.textDim);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    // The cast selects the overload that takes alpha as 0 to 255, not as a fraction: 0x40 is
    // 64/255, about 25 %.
    setColour (juce::Slider::textBoxHighlightColourId, p.accent.withAlpha ((juce::uint8) 0x40));
    setColour (juce::Label::textColourId, p.textDim);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::backgroundColourId, p.track);
    setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::CaretComponent::caretColourId, p.accent);
    setColour (juce::PopupMenu::backgroundColourId, p.panel);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, p.textDim);
    // The highlight tint is stronger on the dark panel, about 24 % against 17 % on the light one.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent.withAlpha ((juce::uint8) (dark ? 0x3d : 0x2b)));
    setColour (juce::PopupMenu::highlightedTextColourId, p.text);
}

juce::Font FamilyLookAndFeel::getPopupMenuFont() { return familyFont (15.0f, false); }

void FamilyLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette.panel);
    g.setColour (palette.track);
    g.drawRect (0, 0, width, height, 1);
}

void FamilyLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    // As the captions are drawn: small, dim and in capitals.
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.12f));
    g.setColour (palette.textDim);
    // Trimming only the top moves the centred text down by 2 px: in a 24 px high area the text row
    // runs from 4 to 24, with its centre at 14.
    g.drawFittedText (sectionName.toUpperCase(), area.reduced (12, 0).withTrimmedTop (4),
                      juce::Justification::centredLeft, 1);
}

// The colour passed in is ignored in favour of the palette. A missing "quiet" property reads as
// false, so buttons are solid unless marked.
void FamilyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto pill = pillBounds (button);
    const bool disabled = isDisabled (button);
    // A disabled quiet button skips this branch and gets the same solid, dim pill as other
    // disabled buttons.
    if (! disabled && (bool) button.getProperties()["quiet"])
    {
        // At rest the fill is fully transparent and only the outline shows.
        const float opacity = down ? 0.25f : (highlighted ? 0.15f : 0.0f);
        g.setColour (palette.accent.withAlpha (opacity));
        g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
        const auto outline = outlinePillBounds (button);
        g.setColour (palette.accent.withAlpha ((juce::uint8) 0xb2));
        g.drawRoundedRectangle (outline, outline.getHeight() * 0.5f, 1.2f);
        return;
    }
    // The order matters: disabled wins over pressed, and pressed over highlighted, as a pressed
    // button is usually under the pointer too.
    g.setColour (disabled          ? palette.track
                     : down        ? palette.accent.darker (0.2f)
                     : highlighted ? palette.accent.brighter (0.1f)
                                   : palette.accent);
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
}

void FamilyLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool quiet = (bool) button.getProperties()["quiet"];
    // Has to match the choices in drawButtonBackground: dim text on the disabled pill, accent text
    // on the transparent quiet one, and onAccent only where the pill is filled with the accent.
    g.setColour (isDisabled (button) ? palette.textDim : quiet ? palette.accent : palette.onAccent);
    g.setFont (familyFont (13.0f, false));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// The on state is a tinted fill with an accent outline, the off state an outline alone, so the two
// differ in more than colour.
void FamilyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool highlighted, bool)
{
    const auto pill = pillBounds (toggle);
    juce::Colour textColour;
    if (toggle.getToggleState())
    {
        g.setColour (palette.accent.withAlpha ((juce::uint8) (highlighted ? 0x3d : 0x2b)));
        g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
        const auto outline = outlinePillBounds (toggle);
        g.setColour (palette.accent);
        g.drawRoundedRectangle (outline, outline.getHeight() * 0.5f, 1.3f);
        textColour = palette.text;
    }
    else
    {
        g.setColour (highlighted ? palette.textDim : palette.track);
        // Stroked on the pill's own edge, 1 px in from the border, so the outer 0.65 px of the
        // line still fits inside the component.
        g.drawRoundedRectangle (pill, pill.getHeight() * 0.5f, 1.3f);
        textColour = palette.text.withAlpha ((juce::uint8) 0xbf);
    }
    g.setColour (textColour);
    g.setFont (familyFont (13.0f, false));
    g.drawText (toggle.getButtonText(), pill, juce::Justification::centred, true);
}

juce::Font FamilyLookAndFeel::getLabelFont (juce::Label&) { return familyFont (12.0f, true); }

// Draws from back to front: track, value, zero mark, then the thumb over them all. The style and
// the minimum and maximum positions are not used, so every linear style gets this one horizontal,
// single-thumb drawing.
void FamilyLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float cy = (float) y + (float) height * 0.5f;
    // With x = 0 and a width of 200, left is 14 and right 186; the track below goes 6 px further
    // each way, from 8 to 192.
    const float left = (float) x + 14.0f, right = (float) (x + width) - 14.0f;
    const bool bipolar = isBipolar (slider);
    // The middle stands for zero, which is right for a range that is symmetric about 0, such as
    // -12 to 12, without skew.
    const float zero = bipolar ? (left + right) * 0.5f : left;

    g.setColour (palette.track);
    g.fillRoundedRectangle (left - 6.0f, cy - 3.0f, right - left + 12.0f, 6.0f, 3.0f);
    g.setColour (palette.accent.withAlpha ((juce::uint8) (dark ? 0xb2 : 0x8c)));
    // Taking the smaller end and the absolute distance lets the bar grow either way: a position of
    // 60 with zero at 100 fills from 60 to 100.
    g.fillRoundedRectangle (std::min (sliderPos, zero), cy - 3.0f, std::abs (sliderPos - zero), 6.0f, 3.0f);
    if (bipolar)
    {
        g.setColour (palette.textDim.withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle (zero - 0.75f, cy - 9.0f, 1.5f, 18.0f, 0.75f);
    }

    juce::Path thumb;
    // The radius of 13 goes with getSliderThumbRadius, which reports 14 for horizontal sliders;
    // change the two together.
    thumb.addEllipse (sliderPos - 13.0f, cy - 13.0f, 26.0f, 26.0f);
    drawShadow (g, thumb, palette, 0.18f, 0.6f, 8, 2);
    g.setColour (palette.thumb);
    g.fillPath (thumb);
    g.setColour (palette.accent);
    g.fillEllipse (sliderPos - 4.5f, cy - 4.5f, 9.0f, 9.0f);
}

void FamilyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const bool isLeaf = (bool) slider.getProperties()["leaf"];
    const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (6.0f);
    const auto c = area.getCentre();
    // The 2 px taken off leave room for half of the 3 px stroke. In a 60 x 60 box the area is 48
    // wide and r is 22; the thumb, of radius 6 on the arc, reaches 28 from the centre, within the
    // 30 available.
    const float r = std::min (area.getWidth(), area.getHeight()) * 0.5f - 2.0f;
    // Where the value arc starts, as a fraction of the travel. The slider itself converts 0, so
    // uneven or skewed ranges are right too: a plain -6 to 12 gives 6/18, about 0.33.
    const float z = isBipolar (slider) ? (float) slider.valueToProportionOfLength (0.0) : 0.0f;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto valueColour = isLeaf ? palette.leaf : palette.accent;

    juce::Path track;
    track.addCentredArc (c.x, c.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (palette.track);
    g.strokePath (track, stroke);

    // Ordering the two ends keeps the arc running forwards on either side of zero: pos 0.25 with z
    // 0.5 draws from 0.25 to 0.5 of the sweep.
    const float from = startAngle + std::min (pos, z) * (endAngle - startAngle);
    const float to = startAngle + std::max (pos, z) * (endAngle - startAngle);
    // Leaves out an arc of practically no length, at the minimum or at a bipolar zero; the thumb
    // alone marks the value there.
    if (to - from > 0.001f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
        g.setColour (valueColour);
        g.strokePath (value, stroke);
    }

    const float a = startAngle + pos * (endAngle - startAngle);
    // Angles run clockwise from twelve o'clock, as addCentredArc takes them, hence sine for x and
    // minus cosine for y: 0 is the top, a quarter turn the right.
    const juce::Point<float> t (c.x + r * std::sin (a), c.y - r * std::cos (a));
    juce::Path thumb;
    thumb.addEllipse (t.x - 6.0f, t.y - 6.0f, 12.0f, 12.0f);
    drawShadow (g, thumb, palette, 0.16f, 0.6f, 5, 1);
    g.setColour (palette.thumb);
    g.fillPath (thumb);
    g.setColour (valueColour);
    g.fillEllipse (t.x - 2.5f, t.y - 2.5f, 5.0f, 5.0f);
}

namespace
{
// A slider's text box whose editor takes the box's own look: centred text in the label's font,
// no indents, so that a typed value sits where the value text was. Like the framework's own, it
// leaves the wheel to the slider and stays out of the accessibility tree (the slider speaks).
class ValueBox : public juce::Label
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

    juce::TextEditor* createEditorComponent() override
    {
        // The base class sets up the editor with the label's font and colours; the lines after it
        // change only where the text sits, as a text editor's default border and indents would
        // make it jump when editing starts.
        auto* typing = juce::Label::createEditorComponent();
        typing->setJustification (getJustificationType());
        typing->setIndents (0, 0);
        typing->setBorder ({});
        return typing;
    }
};
} // namespace

juce::Label* FamilyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asks for the box takes ownership of it.
    auto* box = new ValueBox();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    // Looked up through the slider, so a text colour set on that slider wins over the one from
    // setDark.
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The label hands its editor these as the text, background and focused outline, over the
    // framework's colour scheme's own.
    box->setColour (juce::Label::textWhenEditingColourId, palette.text);
    box->setColour (juce::Label::backgroundWhenEditingColourId, palette.track);
    box->setColour (juce::Label::outlineWhenEditingColourId, palette.accent.withAlpha ((juce::uint8) 0x80));
    box->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::highlightColourId, palette.accent.withAlpha ((juce::uint8) 0x4c));
    box->setColour (juce::TextEditor::highlightedTextColourId, palette.text);
    return box;
}

void FamilyLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Asks the editor, not the palette, so colours set on one editor, such as those a value box
    // passes on, are respected.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height),
                            std::min (4.0f, (float) height * 0.5f));
}

void FamilyLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor shows no outline at all; a read-only one keeps the unfocused colour even
    // while it has the focus.
    if (! editor.isEnabled())
        return;
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // Half a pixel in, the 1 px line lies wholly inside the editor, and a radius of 3.5 instead of
    // 4 follows the rounded corner of the background.
    const auto box = juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f);
    g.drawRoundedRectangle (box, std::min (3.5f, box.getHeight() * 0.5f), 1.0f);
}

void FamilyLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const float right = (float) w - 3.0f, bottom = (float) h - 3.0f;
    juce::Path grip;
    for (const float length : { 4.0f, 8.0f, 12.0f })
    {
        // Each stroke is a 45 degree line across the corner. For a 16 x 16 grip, right and bottom
        // are 13, and the shortest runs from (9, 13) to (13, 9).
        grip.startNewSubPath (right - length, bottom);
        grip.lineTo (right, bottom - length);
    }
    g.setColour (isMouseOver || isMouseDragging ? palette.text : palette.textDim.withAlpha ((juce::uint8) 0xb2));
    g.strokePath (grip, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

int FamilyLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // One more than the radius of 13 that drawLinearSlider gives the thumb; the framework uses
    // this figure when it lays the slider out. Other styles keep the framework's own.
    if (isHorizontal (slider.getSliderStyle()))
        return 14;
    return LookAndFeel_V4::getSliderThumbRadius (slider);
}
} // namespace family
