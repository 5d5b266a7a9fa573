#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
// The family's one look: a warm light and a warm dark palette, an orange accent, pill-shaped
// buttons, round thumbs with soft shadows.

// Fourteen colours and a shadow strength. Components read them at every paint, so a theme
// switch shows at the next repaint.
struct FamilyPalette
{
    juce::Colour backgroundTop, backgroundBottom, panel, sheen, text, textDim, track, accent, alert, onAccent, thumb,
        well, raised, leaf;
    float shadowStrength = 1.0f;

    static FamilyPalette light();
};

// The look and feel every family editor, strip and meter owns. Owners call setDark (false) right
// after construction and setDark (theme) once the theme is known; setDark does not repaint.
//
// Component properties it reads: "quiet" (bool) on a button draws it as an outlined, transparent
// pill; "leaf" (bool) on a rotary slider draws its value in the leaf green.
class FamilyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FamilyLookAndFeel();
    ~FamilyLookAndFeel() override;

    void setDark (bool shouldBeDark);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    // The value box a knob opens for typing: in the palette's text-editor colours, in the value
    // text's own font, centred where the value text was, with an accent caret and selection.
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // The window's corner grip: three short rounded strokes in the secondary text colour.
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    FamilyPalette palette;
    bool dark = false;
};

// The palette of the component's look and feel when that is a FamilyLookAndFeel, else the light one.
const FamilyPalette& familyPalette (const juce::Component& component);

// The family's typeface, light or regular, at a height. "Helvetica Neue" where it is installed;
// elsewhere the Inter faces built into the plug-in, so every machine draws the same text.
juce::Font familyFont (float height, bool light);

// The shared shapes: a component's pill (inset by 1) and its outline pill (inset by another half
// pixel), each with a corner radius of half its height.
juce::Rectangle<float> pillBounds (const juce::Component& component);
juce::Rectangle<float> outlinePillBounds (const juce::Component& component);

// Black at an opacity scaled by the palette's shadow strength and capped: the dark theme's
// shadows need more than the light one's to show.
juce::Colour shadowColour (const FamilyPalette& palette, float opacity, float cap);

// A soft shadow of that colour under a shape.
void drawShadow (juce::Graphics& g, const juce::Path& shape, const FamilyPalette& palette, float opacity, float cap,
                 int radius, int offsetY);

// Fills an area with a vertical blend from `top` to `bottom`, as a linear gradient would.
void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom);

// Whether the component or any of its parents is disabled.
bool isDisabled (const juce::Component& component);
} // namespace family
