/*
 * Checks the family's colours, shadows, fonts and drawing for the light and dark themes. Colours
 * are compared as plain values, while drawing is tested by rendering a component into an image and
 * reading single pixels at chosen points. A component only refers to its look and does not own it,
 * so the tests detach the look before it is destroyed.
 */
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/KitFixtures.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// The light theme is always set first, so a dark look is reached by switching from light, and
// colours left over from the light theme would show up in the tests.
std::unique_ptr<family::FamilyLookAndFeel> lookFor (bool dark)
{
    auto look = std::make_unique<family::FamilyLookAndFeel>();
    look->setDark (false);
    look->setDark (dark);
    return look;
}

// A pixel's colour, unpremultiplied.
juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
} // namespace

TEST (LookAndFeel, BothPalettesAndTheFrameworkColoursTheySet)
{
    const struct
    {
        bool dark;
        juce::uint32 backgroundTop, text, accent, alert, onAccent, leaf;
        float shadow;
    } columns[] = { { false, 0xfff8f4ec, 0xff26231e, 0xffef7d2d, 0xffd8444f, 0xffffffff, 0xff5f9a48, 1.0f },
                    { true, 0xff1f1d1a, 0xffefece6, 0xffff9447, 0xffff6b7a, 0xff1f1005, 0xff86c065, 3.2f } };
    for (const auto& c : columns)
    {
        SCOPED_TRACE (c.dark ? "dark" : "light");
        const auto owned = lookFor (c.dark);
        const auto& look = *owned;
        EXPECT_EQ (look.dark, c.dark);
        EXPECT_EQ (look.palette.backgroundTop.getARGB(), c.backgroundTop);
        EXPECT_EQ (look.palette.text.getARGB(), c.text);
        EXPECT_EQ (look.palette.accent.getARGB(), c.accent);
        EXPECT_EQ (look.palette.alert.getARGB(), c.alert);
        EXPECT_EQ (look.palette.onAccent.getARGB(), c.onAccent);
        EXPECT_EQ (look.palette.leaf.getARGB(), c.leaf);
        EXPECT_EQ (look.palette.shadowStrength, c.shadow);
        EXPECT_EQ (look.findColour (juce::Slider::textBoxTextColourId), look.palette.textDim);
        // The highlight is the accent colour at alpha 0x4c, about 30 percent. Setting the alpha
        // back to full lets the remaining channels be compared with the accent itself.
        EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getAlpha(), 0x4c);
        EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).withAlpha ((juce::uint8) 0xff),
                   look.palette.accent);
    }
    // The light theme has no sheen at all, being fully transparent; the dark one has white at
    // alpha 0x0f, about 6 percent.
    EXPECT_EQ (lookFor (false)->palette.sheen.getARGB(), 0u);
    EXPECT_EQ (lookFor (true)->palette.sheen.getARGB(), 0x0fffffffu);
}

TEST (LookAndFeel, ShadowsAreStrongerInTheDarkTheme)
{
    // The alpha is the opacity times the palette's shadow strength, limited by the cap. For the
    // first row, light gives 0.18 x 1.0 x 255 = 46, which is 0x2e. Dark gives 0.18 x 3.2 = 0.576,
    // still below the cap of 0.6, and so 147, which is 0x93.
    const struct
    {
        float opacity, cap;
        juce::uint8 light, dark;
    } cases[] = { { 0.18f, 0.6f, 0x2e, 0x93 }, { 0.16f, 0.6f, 0x29, 0x83 }, { 0.12f, 0.5f, 0x1f, 0x62 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (family::shadowColour (lookFor (false)->palette, c.opacity, c.cap).getAlpha(), c.light) << c.opacity;
        EXPECT_EQ (family::shadowColour (lookFor (true)->palette, c.opacity, c.cap).getAlpha(), c.dark) << c.opacity;
    }
}

TEST (LookAndFeel, ForeignComponentsGetTheLightPalette)
{
    juce::Component foreign;
    juce::LookAndFeel_V4 other;
    foreign.setLookAndFeel (&other);
    EXPECT_EQ (family::familyPalette (foreign).backgroundTop, family::FamilyPalette::light().backgroundTop);
    auto dark = lookFor (true);
    foreign.setLookAndFeel (dark.get());
    EXPECT_EQ (family::familyPalette (foreign).backgroundTop, dark->palette.backgroundTop);
    // Both looks are declared after the component and are destroyed before it, so it has to let go
    // of them here.
    foreign.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, QuietButtonsShowOnlyTheirOutlineAndDisabledOnesAreFlat)
{
    auto owned = lookFor (false);
    auto& look = *owned;
    juce::TextButton button ("Go");
    button.setLookAndFeel (&look);
    button.setSize (80, 28);
    // The flag travels in the component's own properties, so an ordinary button can be quiet
    // without a class of its own.
    button.getProperties().set ("quiet", true);

    auto image = snapshot (button);
    // The point is halfway down and well to the left of the centred label, so it shows the pill's
    // fill and never the text.
    EXPECT_EQ (pixel (image, 10, 14).getAlpha(), 0) << "the quiet pill's inside stays clear";
    EXPECT_GT (pixel (image, 40, 1).getAlpha(), 0x40) << "its outline is drawn";

    // The button is still marked quiet here: being disabled takes precedence and fills the pill.
    button.setEnabled (false);
    image = snapshot (button);
    EXPECT_EQ (pixel (image, 10, 14), look.palette.track) << "disabled: a flat track-coloured pill";

    button.setEnabled (true);
    button.getProperties().set ("quiet", false);
    image = snapshot (button);
    EXPECT_EQ (pixel (image, 10, 14), look.palette.accent);

    button.setSize (1, 1);
    (void) snapshot (button); // too small for a pill: draws nothing, and must not fail
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, BipolarSliderAtZeroHasNoFillButACentreMark)
{
    for (const bool dark : { false, true })
    {
        auto owned = lookFor (dark);
        auto& look = *owned;
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        // The range lies evenly around zero, so zero falls in the middle of the 228 pixels, at x
        // 114.
        slider.setRange (-24.0, 24.0);
        slider.setValue (0.0);
        slider.setSize (228, 40);
        // At zero the thumb sits on the centre: the track on either side carries no fill.
        auto image = snapshot (slider);
        EXPECT_EQ (pixel (image, 40, 20), look.palette.track) << dark;
        EXPECT_EQ (pixel (image, 188, 20), look.palette.track) << dark;

        // At +12 the fill runs from the centre to the thumb, and the centre mark shows.
        slider.setValue (12.0);
        image = snapshot (slider);
        // At +12 the thumb stands about a quarter of the track to the right of the centre. That
        // puts x 135 inside the fill, while x 40 on the other side must stay bare.
        EXPECT_NE (pixel (image, 135, 20), look.palette.track) << dark;
        EXPECT_EQ (pixel (image, 40, 20), look.palette.track) << dark;
        // This row of pixels is above the track, so only the centre mark can colour it: visible at
        // x 114, clear at x 60.
        EXPECT_GT (pixel (image, 114, 12).getAlpha(), 0x40) << dark;
        EXPECT_EQ (pixel (image, 60, 12).getAlpha(), 0) << dark;
        slider.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, TextIsTheSameOnEveryMachine)
{
    // The framework names a face it loads from memory by the face's family on Linux, by its full
    // name on Windows.
#if JUCE_WINDOWS
    const juce::String builtInFaceName = "Inter Regular";
#else
    const juce::String builtInFaceName = "Inter";
#endif
    const auto font = family::familyFont (13.0f, false);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    // The system's own face where it is installed, the built-in one everywhere else.
    if (juce::Font::findAllTypefaceNames().contains ("Helvetica Neue"))
        EXPECT_EQ (font.getTypefaceName(), "Helvetica Neue");
    else
        EXPECT_EQ (font.getTypefaceName(), builtInFaceName);
    // The flag has to select a different typeface, not return the same one again.
    EXPECT_NE (family::familyFont (13.0f, true).getTypefacePtr(), font.getTypefacePtr());
    // A height of zero is raised to 0.1, so a layout that shrinks to nothing still gets a font
    // with a positive height.
    EXPECT_FLOAT_EQ (family::familyFont (0.0f, true).getHeight(), 0.1f);
}
