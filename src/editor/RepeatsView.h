#pragma once

#include "echo/Numbers.h"
#include "family/ui/FamilyLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The picture of what the delay does: the sound as a bar at the left of a time axis and a bar
// for each repeat where it falls in time, as loud as it is, on one row or on a left and a right
// row; beat or time lines behind them; the touched control's own overlay; headings and captions.
// Everything it draws comes from a few display values, through repeatsPicture(), so the logic
// of the picture can be checked without reading pixels.

// What the picture shows over the repeats while a control is held.
enum class Overlay
{
    none,
    delayTime, // a bracket from the sound to the first repeat
    feedback,  // the curve of the repeats' levels
    mix,       // the repeats fade with the mix knob's position
    tone,      // the filter inset, the tone's part drawn out
    highPass,  // the filter inset, the high-pass drawn out, with its corner
    lowPass,   // the filter inset, the low-pass drawn out, with its corner
    duck,      // the repeats as low as they sit while the sound plays, over the level they bloom back to
    motion,    // the wander of each side's delay along the time axis
    drive,     // the repeats darker and thicker, a little more with every pass
    diffusion  // each repeat smeared along the time axis, a little more than the one before
};

// What the picture shows: written by the editor's timer.
struct RepeatsDisplay
{
    float delaySeconds = 0.35f;
    float feedback = 0.35f; // loop gain per repeat, 0 ... echo::maxLoopGain
    float mix = 0.3f;       // 0 ... 1
    float bpm = 120.0f;
    echo::StereoMode stereoMode = echo::StereoMode::stereo;
    bool synced = true;
    bool hostTempo = false;
    juce::String noteName;
    Overlay highlight = Overlay::none; // for the control being touched
    float mixPosition = 1.0f;
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
    float tone = 0.0f; // -1 ... +1
    // The duck and motion knobs' positions, 0 ... 1.
    float duck = 0.0f, motion = 0.0f;
    // The drive and diffusion knobs' positions, 0 ... 1.
    float drive = 0.0f, diffusion = 0.0f;
    // Freeze on: the loop holds what is in it, so every repeat is as loud as the first.
    bool frozen = false;
    juce::String guide;

    // Every field counts: a tick repaints when any of them changed.
    bool operator== (const RepeatsDisplay&) const = default;
};

// Everything the view draws, in its own coordinates.
struct RepeatsPicture
{
    struct GridLine
    {
        float x, thickness, alpha;
    };
    struct Bar
    {
        juce::Rectangle<float> area;
        float alpha;
        bool sound;
        float darken = 0.0f; // how much darker than the accent (juce::Colour::darker), while drive is held
    };

    juce::Rectangle<float> plot; // the plot area, between the heading and the captions
    int repeats = 0;             // repeats per row
    float span = 0.0f;           // seconds shown
    float rowHeight = 0.0f;
    int rows = 1;
    std::vector<GridLine> grid;
    std::vector<Bar> bars; // in drawing order: per row its sound bar, then the repeats
    // While the duck knob is held: each repeat bar as low as the ducker holds it while the sound
    // plays, in the order of the repeat bars.
    std::vector<juce::Rectangle<float>> duckedBars;
    // While the motion knob is held: the wander of the left and the right line's delay.
    std::vector<std::vector<juce::Point<float>>> wanders;
    // While the diffusion knob is held: how far each repeat bar is smeared along the time axis,
    // as tall as its bar, in the order of the repeat bars.
    std::vector<juce::Rectangle<float>> smears;
    // Freeze on: per row, the level the held repeats keep, from the first repeat to the span's end.
    std::vector<juce::Line<float>> holds;
    juce::String heading, tempo, linesCaption, caption;

    std::vector<juce::Rectangle<float>> soundBars() const;
    std::vector<juce::Rectangle<float>> repeatBars() const;
};

RepeatsPicture repeatsPicture (const RepeatsDisplay& display, float width, float height);

// The view itself: draws repeatsPicture() with the palette of `look`.
class RepeatsView : public juce::Component, public juce::SettableTooltipClient
{
public:
    RepeatsView();
    void paint (juce::Graphics&) override;

    RepeatsDisplay display;
    family::FamilyLookAndFeel* look = nullptr;

private:
    void paintOverlay (juce::Graphics&, const RepeatsPicture&, const family::FamilyPalette&) const;
    void paintSmears (juce::Graphics&, const RepeatsPicture&, const family::FamilyPalette&) const;
    void paintHolds (juce::Graphics&, const RepeatsPicture&, const family::FamilyPalette&) const;
    void paintFilterInset (juce::Graphics&, const RepeatsPicture&, const family::FamilyPalette&) const;
    void paintTexts (juce::Graphics&, const RepeatsPicture&, const family::FamilyPalette&) const;
};
