// zu-pictures: draws the editor and the pieces of the family's interface kit, in both themes, into
// PNG files, the way a host's window would show them after a few seconds of music:
//   zu-pictures [folder]      (default: docs)
// It keeps its settings in a temporary home, so the user's own stay as they are.
#include "Parameters.h"
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "family/ui/ScalingEditor.h"
#include "family/ui/SegmentedSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    const bool written = out.openedOk() && png.writeImageToStream (image, out);
    std::printf ("%s %s (%dx%d)\n", written ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8(), image.getWidth(),
                 image.getHeight());
    return written;
}

// A few seconds of a plucked phrase, so that the meters have something to show.
void play (EchoAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (b * block + i) / rate;
            const double note = std::fmod (t, 0.5);
            const float x =
                (float) (0.5 * std::exp (-note * 9.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                         + 0.01 * (random.nextFloat() - 0.5f));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.8f * x);
        }
        processor.processBlock (buffer, midi);
    }
}

void set (EchoAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The editor as a host would show it after a few seconds of music, synced with some feedback
// and a control held: light in Ping-pong with the note knob held (the measure of the delay), dark
// in Wide with the feedback knob held (its curve).
struct PlayedEditor
{
    explicit PlayedEditor (bool dark)
    {
        if (processor.ioDark() != dark)
            processor.theme.toggle();
        // From a factory preset, then changed: the preset bar shows its name with the star.
        processor.presetBank.loadFactory (dark ? 4 : 2);
        set (processor, ids::feedback, dark ? 60.0f : 50.0f);
        set (processor, ids::stereo, dark ? 2.0f : 1.0f);
        set (processor, ids::note, 6.0f);
        play (processor);
        editor.reset (processor.createEditor());
        content().holdTracker.held = dark ? &content().knob (ids::feedback) : &content().knob (ids::note);
        content().refresh(); // what the first timer tick does
        for (int i = 0; i < 12; ++i)
            for (const bool output : { false, true })
                shell().getMeter (output)->refresh();
    }

    family::ScalingEditor& shell() { return dynamic_cast<family::ScalingEditor&> (*editor); }
    EchoAudioProcessorEditor& content() { return dynamic_cast<EchoAudioProcessorEditor&> (*shell().getContent()); }

    // Part of the window, in its own coordinates, drawn at `scale`.
    juce::Image picture (juce::Rectangle<int> area, float scale)
    {
        return shell().createComponentSnapshot (area, true, scale);
    }

    EchoAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::Image shellPicture (bool dark, float scale)
{
    PlayedEditor played (dark);
    return played.picture (played.shell().getLocalBounds(), scale);
}

// The whole window at the smallest size a host can give it.
juce::Image smallestWindowPicture (bool dark)
{
    PlayedEditor played (dark);
    auto& shell = played.shell();
    const int width = shell.getDesignWidth() * 7 / 10;
    shell.setSize (width, juce::roundToInt (width * (double) shell.getDesignHeight() / shell.getDesignWidth()));
    return played.picture (shell.getLocalBounds(), 1.0f);
}

// The echo's panels with a control of the character panel held at a setting that shows it well:
// the repeats as low as the sound holds them, each side's tape wander, the repeats thickened by
// drive or smeared by diffusion, or frozen.
juce::Image heldControlPicture (bool dark, const char* id, float value)
{
    PlayedEditor played (dark);
    auto& content = played.content();
    set (played.processor, id, value);
    content.holdTracker.held =
        std::string (id) == ids::freeze ? static_cast<juce::Component*> (&content.freezeButton) : &content.knob (id);
    content.refresh();
    const juce::Rectangle<int> panels (content.repeatsArea.getX(), content.repeatsArea.getY(),
                                       content.repeatsArea.getWidth(),
                                       content.controlsArea.getBottom() + 10 - content.repeatsArea.getY());
    return played.picture (played.shell().getLocalArea (&content, panels), 1.0f);
}

// The mix knob's value box open for typing, twice the size.
juce::Image valueBoxPicture (bool dark)
{
    PlayedEditor played (dark);
    auto& content = played.content();
    content.holdTracker.held = nullptr;
    content.refresh();
    content.knob (ids::mix).showTextBox();
    const auto area = played.shell().getLocalArea (&content, content.cells[5]).expanded (12, 0);
    return played.picture (area, 2.0f);
}

// The feedback knob's help tip beside it, twice the size.
juce::Image tipPicture (bool dark)
{
    PlayedEditor played (dark);
    auto& shell = played.shell();
    auto& tips = shell.getTips();
    tips.showTipFor (played.content().knob (ids::feedback));
    const auto knob = shell.getLocalArea (&played.content().knob (ids::feedback),
                                          played.content().knob (ids::feedback).getLocalBounds());
    const auto tip = shell.getLocalArea (&tips, tips.getLocalBounds());
    return played.picture (knob.getUnion (tip).expanded (16).getIntersection (shell.getLocalBounds()), 2.0f);
}

// The size menu open from the corner grip, with the window's corner around it, twice the size.
juce::Image sizeMenuPicture (bool dark)
{
    PlayedEditor played (dark);
    auto& shell = played.shell();
    shell.showSizeMenu (*shell.getCorner());
    auto* menu = shell.getChildren().getLast();
    const auto corner = shell.getCorner()->getBounds();
    const auto area = menu->getBounds().getUnion (corner).expanded (24).getIntersection (shell.getLocalBounds());
    auto image = played.picture (area, 2.0f);
    juce::PopupMenu::dismissAllActiveMenus();
    return image;
}

// The strip's preset bar, twice the size; with its menu open when there is a display, and the
// user's own presets in it.
juce::Image presetBarPicture (bool dark, bool withMenu)
{
    PlayedEditor played (dark);
    auto& shell = played.shell();
    auto& bar = *shell.getStrip()->presetBar;
    auto area = shell.getLocalArea (&bar, bar.getLocalBounds()).expanded (16, 12);
    if (withMenu)
    {
        bar.showMenu();
        area = area.getUnion (shell.getChildren().getLast()->getBounds().expanded (16));
    }
    auto image = played.picture (area.getIntersection (shell.getLocalBounds()), 2.0f);
    juce::PopupMenu::dismissAllActiveMenus();
    return image;
}

// The whole window at its smallest with the preset menu open: the menu must fit the window in one
// column.
juce::Image smallestWindowPresetMenuPicture (bool dark)
{
    PlayedEditor played (dark);
    auto& shell = played.shell();
    const int width = shell.getDesignWidth() * 7 / 10;
    shell.setSize (width, juce::roundToInt (width * (double) shell.getDesignHeight() / shell.getDesignWidth()));
    shell.getStrip()->presetBar->showMenu();
    auto image = played.picture (shell.getLocalBounds(), 1.0f);
    juce::PopupMenu::dismissAllActiveMenus();
    return image;
}

// Two presets of the user's own, saved as the bar saves them, for the menu's second part.
void saveUserPresets()
{
    EchoAudioProcessor processor;
    juce::String error;
    set (processor, ids::feedback, 40.0f);
    processor.presetBank.saveAs ("Vocal Throw", true, error);
    set (processor, ids::mix, 18.0f);
    processor.presetBank.saveAs ("Wide Slap", true, error);
}

juce::Image switchesPicture (bool dark)
{
    family::FamilyLookAndFeel look;
    look.setDark (false);
    look.setDark (dark);
    juce::Component board;
    board.setLookAndFeel (&look);
    board.setSize (360, 110);
    const auto choicesOf = [] (const char* id)
    { return juce::StringArray (params::get (id).choices, params::get (id).numChoices); };
    family::SegmentedSwitch timeMode (choicesOf (ids::sync));
    family::SegmentedSwitch stereo (choicesOf (ids::stereo));
    stereo.separated = true;
    timeMode.selected = 1;
    stereo.selected = 2;
    stereo.hovered = 0;
    timeMode.setBounds (20, 16, 160, 30);
    stereo.setBounds (20, 62, 320, 30);
    board.addAndMakeVisible (timeMode);
    board.addAndMakeVisible (stereo);

    juce::Image image (juce::Image::ARGB, board.getWidth() * 2, board.getHeight() * 2, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.fillAll (look.palette.backgroundTop);
    board.paintEntireComponent (g, false);
    board.setLookAndFeel (nullptr);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("zu-pictures-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs");
        folder.createDirectory();
        saveUserPresets();
        for (const bool dark : { false, true })
        {
            const juce::String theme = dark ? "dark" : "light";
            ok &= writePng (shellPicture (dark, 1.0f), folder.getChildFile ("editor-" + theme + ".png"));
            ok &= writePng (switchesPicture (dark), folder.getChildFile ("switches-" + theme + ".png"));
            ok &= writePng (smallestWindowPicture (dark), folder.getChildFile ("editor-" + theme + "-70.png"));
            const struct
            {
                const char* id;
                float value;
            } held[] = { { ids::duck, 70.0f },
                         { ids::motion, 80.0f },
                         { ids::drive, 80.0f },
                         { ids::diffusion, 90.0f },
                         { ids::freeze, 1.0f } };
            for (const auto& control : held)
                ok &= writePng (heldControlPicture (dark, control.id, control.value),
                                folder.getChildFile (juce::String (control.id) + "-" + theme + ".png"));
            ok &= writePng (valueBoxPicture (dark), folder.getChildFile ("value-box-" + theme + ".png"));
            ok &= writePng (tipPicture (dark), folder.getChildFile ("tip-" + theme + ".png"));
            ok &= writePng (presetBarPicture (dark, false), folder.getChildFile ("preset-bar-" + theme + ".png"));
            // A menu places itself on a display: without one (no X server), there is none to draw.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            {
                ok &= writePng (sizeMenuPicture (dark), folder.getChildFile ("size-menu-" + theme + ".png"));
                ok &= writePng (presetBarPicture (dark, true), folder.getChildFile ("preset-menu-" + theme + ".png"));
                ok &= writePng (smallestWindowPresetMenuPicture (dark),
                                folder.getChildFile ("preset-menu-" + theme + "-70.png"));
            }
            else
                std::printf ("skipped the menus: they need a display (xvfb-run zu-pictures)\n");
        }
        ok &= writePng (shellPicture (false, 2.0f), folder.getChildFile ("editor-light-2x.png"));
    }
    home.deleteRecursively();
    return ok ? 0 : 1;
}
