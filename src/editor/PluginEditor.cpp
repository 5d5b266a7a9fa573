#include "editor/PluginEditor.h"

#include "Parameters.h"
#include "editor/ValueTexts.h"
#include "family/ui/Captions.h"
#include "family/ui/KeyboardFocus.h"

#include <cmath>

namespace
{
struct Knob
{
    juce::Slider EchoAudioProcessorEditor::*slider;
    const char* id;
    int cell; // 1 ... 6
    const char* help;
};

const Knob knobs[] = {
    { &EchoAudioProcessorEditor::timeSlider, ids::time, 1,
      "The time between the sound and its first repeat, in milliseconds (Free mode). Short is a slapback or a "
      "thickening; long is a clear echo." },
    { &EchoAudioProcessorEditor::noteSlider, ids::note, 1,
      "The time between repeats as a note of the song's tempo (Synced mode), so the echoes stay on the beat when the "
      "tempo changes. Triplet and dotted values give a bouncing feel; 1/8 dotted is the classic." },
    { &EchoAudioProcessorEditor::feedbackSlider, ids::feedback, 2,
      "How much of each repeat goes round again. Low is a single echo or two; high is a long trail of them. It always "
      "dies away, even at 100 %." },
    { &EchoAudioProcessorEditor::toneSlider, ids::tone, 3,
      "Changes the tone of the repeats, a little more with every one (the first has been through it once, the next "
      "twice, and so on). Down: each repeat is darker, so the echoes sink behind the sound. Up: each is thinner, with "
      "less low end, so they stay out of the way. In the middle they are unchanged." },
    { &EchoAudioProcessorEditor::highPassSlider, ids::highpass, 4,
      "Takes the low end out of the repeats. Every repeat goes through it again, so the echoes get thinner and stay "
      "out of the way of the bass and the kick. Off at the left." },
    { &EchoAudioProcessorEditor::lowPassSlider, ids::lowpass, 5,
      "Takes the top out of the repeats. Every repeat goes through it again, so the echoes get darker and sink behind "
      "the sound, like a tape or an old analog delay. Off at the right." },
    { &EchoAudioProcessorEditor::mixSlider, ids::mix, 6, "How much of the echo is mixed in with the original sound." },
};

const char* const stereoHelp =
    "How the repeats use the two sides. Stereo: each side has its own repeats. Ping-pong: the repeats jump from left "
    "to right, starting on the left. Wide: the left side is quicker than the right (3 to 4), so the repeats weave "
    "across the stereo picture. Cross: each side's repeats cross over to the other side, so a stereo sound keeps its "
    "width while it bounces. Needs a stereo track.";
const char* const syncHelp = "Free: set the time in milliseconds. Synced: set it as a note of the song's tempo, which "
                             "your music software passes to the plug-in.";

juce::StringArray choicesOf (const char* id)
{
    const auto& p = params::get (id);
    return juce::StringArray (p.choices, p.numChoices);
}

float raw (EchoAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Whether a control counts as touched: the press began on it (or inside it), or, with no button
// down, the mouse is over it.
bool touched (const juce::Component& control, const juce::Component* held)
{
    if (held != nullptr)
        return held == &control || control.isParentOf (held);
    return control.isMouseOverOrDragging (true);
}
} // namespace

EchoAudioProcessorEditor::EchoAudioProcessorEditor (EchoAudioProcessor& p)
    : processor (p),
      timeSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      noteSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      feedbackSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      toneSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      highPassSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      lowPassSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      mixSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      syncSwitch (p.parameters, ids::sync, choicesOf (ids::sync)),
      stereoSwitch (p.parameters, ids::stereo, choicesOf (ids::stereo)),
      timeAttachment (p.parameters, ids::time, timeSlider),
      noteAttachment (p.parameters, ids::note, noteSlider),
      feedbackAttachment (p.parameters, ids::feedback, feedbackSlider),
      toneAttachment (p.parameters, ids::tone, toneSlider),
      highPassAttachment (p.parameters, ids::highpass, highPassSlider),
      lowPassAttachment (p.parameters, ids::lowpass, lowPassSlider),
      mixAttachment (p.parameters, ids::mix, mixSlider)
{
    setLookAndFeel (&look);
    for (const auto& knob : knobs)
    {
        auto& slider = this->*knob.slider;
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 110, 18);
        // Reset values and texts come from the parameter table and the knob's own format; typed
        // values read back in the same units ("1.2 kHz", "1.50 s").
        slider.setDoubleClickReturnValue (true, (double) params::defaultOf (knob.id));
        slider.textFromValueFunction = valueText::forParameter (knob.id);
        // "nan" is no value: the knob keeps its own rather than pass it on to the parameter.
        slider.valueFromTextFunction = [id = juce::String (knob.id), &slider] (const juce::String& text)
        {
            const double value = valueText::readValue (id, text);
            return std::isnan (value) ? slider.getValue() : value;
        };
        slider.setTooltip (knob.help);
        slider.updateText();
        addAndMakeVisible (slider);
    }
    stereoSwitch.separated = true;
    stereoSwitch.repaint();
    stereoSwitch.setTooltip (stereoHelp);
    addAndMakeVisible (stereoSwitch);
    syncSwitch.setTooltip (syncHelp);
    addAndMakeVisible (syncSwitch);
    repeatsView.look = &look;
    addAndMakeVisible (repeatsView);

    // The switch only flips the stored theme: the timer shows it.
    themeButton.onClick = [this] { processor.theme.toggle(); };
    addAndMakeVisible (themeButton);
    addAndMakeVisible (helpButton);

    look.setDark (processor.theme.isDark());
    sendLookAndFeelChange();
    family::noKeysOnButtons (*this);
    setSize (700, 520);
    updateVisibility();
    addMouseListener (&holdTracker, true);
    startTimer (50);
}

EchoAudioProcessorEditor::~EchoAudioProcessorEditor()
{
    removeMouseListener (&holdTracker);
    setLookAndFeel (nullptr);
}

void EchoAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto atLeastZero = [] (int v) { return std::max (v, 0); };
    themeButton.setBounds (w - 52, 20, 28, 28);
    helpButton.setBounds (w - 86, 20, 28, 28);
    syncSwitch.setBounds (220, 20, 140, 28);
    repeatsArea = { 24, 58, w - 48, h - 268 };
    repeatsView.setBounds (46, 72, atLeastZero (w - 92), atLeastZero (h - 296));
    controlsArea = { 34, repeatsArea.getBottom() + 4, w - 68, 172 };
    const int c = (w - 68) / 6;
    for (int k = 0; k < 6; ++k)
        cells[(size_t) k] = { 34 + k * c, controlsArea.getY(), c, 172 };
    for (const auto& knob : knobs)
    {
        const auto& cell = cells[(size_t) (knob.cell - 1)];
        (this->*knob.slider).setBounds (cell.getX() + 12, cell.getY() + 32, atLeastZero (cell.getWidth() - 24),
                                        atLeastZero (cell.getHeight() - 80));
    }
    stereoRow = { controlsArea.getX() + 24, controlsArea.getBottom() - 44, controlsArea.getWidth() - 48, 32 };
    stereoSwitch.setBounds (controlsArea.getX() + 108, controlsArea.getBottom() - 44, controlsArea.getWidth() - 132, 32);
}

void EchoAudioProcessorEditor::updateVisibility()
{
    const bool synced = raw (processor, ids::sync) > 0.5f;
    noteSlider.setVisible (synced);
    timeSlider.setVisible (! synced);
    const juce::String caption = synced ? "Note" : "Time";
    if (caption != timeCaption)
    {
        timeCaption = caption;
        ++wholeRepaints;
        family::backdropChanged (*this);
    }
}

void EchoAudioProcessorEditor::timerCallback()
{
    refresh();
}

void EchoAudioProcessorEditor::refresh()
{
    if (look.dark != processor.theme.isDark())
    {
        look.setDark (processor.theme.isDark());
        ++wholeRepaints;
        sendLookAndFeelChange();
        family::backdropChanged (*this);
    }
    updateVisibility();

    RepeatsDisplay d;
    d.synced = raw (processor, ids::sync) > 0.5f;
    d.delaySeconds = processor.currentDelaySeconds.load();
    d.bpm = processor.currentBpm.load();
    d.hostTempo = processor.hostGivesTempo.load();
    d.feedback = (float) feedbackSlider.getValue() * 0.01f * 0.95f;
    d.mix = (float) mixSlider.getValue() * 0.01f;
    d.stereoMode = juce::roundToInt (raw (processor, ids::stereo));
    d.noteName = valueText::note (noteSlider.getValue());
    d.highPassHz = (float) highPassSlider.getValue();
    d.lowPassHz = (float) lowPassSlider.getValue();
    d.tone = 2.0f * (float) toneSlider.valueToProportionOfLength (toneSlider.getValue()) - 1.0f;
    showTouchedControl (d);
    // A tick that shows nothing new draws nothing: an open window at rest costs almost nothing.
    if (d != repeatsView.display)
    {
        repeatsView.display = d;
        ++viewRepaints;
        repeatsView.repaint();
    }
}

void EchoAudioProcessorEditor::showTouchedControl (RepeatsDisplay& d)
{
    // In this order; the first control touched wins.
    const struct
    {
        juce::Component& control;
        int highlight;
        const char* name;
        juce::Slider* knob;        // a knob's guide shows its value text
        const char* parameterId;   // a switch's, its parameter's current choice
    } order[] = {
        { timeSlider, 1, "Time", &timeSlider, nullptr },
        { noteSlider, 1, "Note", &noteSlider, nullptr },
        { syncSwitch, 1, "Sync", nullptr, ids::sync },
        { feedbackSlider, 2, "Feedback", &feedbackSlider, nullptr },
        { mixSlider, 3, "Mix", &mixSlider, nullptr },
        { toneSlider, 4, "Tone", &toneSlider, nullptr },
        { highPassSlider, 5, "High-pass", &highPassSlider, nullptr },
        { lowPassSlider, 6, "Low-pass", &lowPassSlider, nullptr },
        { stereoSwitch, 0, "Stereo", nullptr, ids::stereo },
    };
    const auto* held = holdTracker.held.getComponent();
    for (const auto& entry : order)
    {
        if (! entry.control.isVisible() || ! touched (entry.control, held))
            continue;
        const auto value = entry.knob != nullptr ? entry.knob->getTextFromValue (entry.knob->getValue())
                                                 : processor.parameters.getParameter (entry.parameterId)->getCurrentValueAsText();
        d.highlight = entry.highlight;
        d.guide = family::guideText (entry.name, value);
        if (entry.knob == &mixSlider)
            d.mixPosition = (float) mixSlider.valueToProportionOfLength (mixSlider.getValue());
        return;
    }
}

void EchoAudioProcessorEditor::paintMakersMark (juce::Graphics& g) const
{
    g.setColour (look.palette.accent);
    g.fillEllipse (30.0f, 23.927275f, 15.709091f, 20.072727f);
    juce::Path leaf;
    leaf.startNewSubPath (37.854546f, 24.145454f);
    leaf.cubicTo (37.854546f, 21.309092f, 40.47273f, 20.0f, 43.30909f, 20.436363f);
    leaf.cubicTo (42.872726f, 23.272728f, 40.47273f, 24.8f, 37.854546f, 24.145454f);
    leaf.closeSubPath();
    g.setColour (juce::Colour (look.dark ? 0xff8fbd73 : 0xff6e9f57));
    g.fillPath (leaf);
    g.setColour (juce::Colour (look.dark ? 0xff6a9a52 : 0xff4f7a3c));
    g.drawLine (37.854546f, 24.145454f, 37.418182f, 21.745455f, 1.0f);
}

void EchoAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (! family::backdropIsKept (*this))
        paintBackdrop (g);
}

// The background, the panels and the captions: they change only with the theme and the time mode.
void EchoAudioProcessorEditor::paintBackdrop (juce::Graphics& g)
{
    const auto& p = look.palette;
    const float w = (float) getWidth();
    family::fillFamilyBackground (g, *this, p.backgroundTop, p.backgroundBottom);
    paintMakersMark (g);

    g.setColour (p.text);
    g.setFont (family::familyFont (21.0f, true).withExtraKerningFactor (0.1f));
    g.drawText ("zu delay", juce::Rectangle<float> (58.0f, 18.0f, 200.0f, 28.0f), juce::Justification::centredLeft, true);
    g.setColour (p.textDim);
    g.setFont (family::familyFont (11.0f, true));
    g.drawText ("velmora audio", juce::Rectangle<float> (w - 298.0f, 22.0f, 200.0f, 20.0f), juce::Justification::centredRight, true);

    const juce::Rectangle<float> back ((float) repeatsArea.getX(), (float) repeatsArea.getY(), (float) repeatsArea.getWidth(),
                                       (float) (controlsArea.getBottom() + 10 - repeatsArea.getY()));
    g.setColour (p.panel.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (back, 10.0f);
    g.setColour (p.textDim.withAlpha ((juce::uint8) (look.dark ? 0x38 : 0x33)));
    g.drawRoundedRectangle (back.getX() + 0.5f, back.getY() + 0.5f, std::max (0.0f, back.getWidth() - 1.0f),
                            std::max (0.0f, back.getHeight() - 1.0f), 10.0f, 1.0f);

    juce::Path controls;
    controls.addRoundedRectangle (controlsArea.toFloat(), 12.0f);
    // The panel's soft shadow from gradients: a blurred image of it costs several milliseconds a
    // paint at large scales, and the rounded corners lie inside the blur anyway.
    juce::DropShadow (family::shadowColour (p, 0.05f, 0.6f), 10, { 0, 2 }).drawForRectangle (g, controlsArea);
    g.setColour (p.panel.withAlpha ((juce::uint8) 0x99));
    g.fillPath (controls);
    g.setColour (p.textDim.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (controls, juce::PathStrokeType (1.0f));

    const juce::String captions[] = { timeCaption, "Feedback", "Tone", "High-pass", "Low-pass", "Mix" };
    for (size_t k = 0; k < cells.size(); ++k)
        family::drawCaption (g, look, captions[k], { cells[k].getX(), controlsArea.getY() + 12, cells[k].getWidth(), 14 });

    g.setColour (p.textDim);
    g.setFont (family::familyFont (10.5f, false).withExtraKerningFactor (0.12f));
    g.drawText ("STEREO", juce::Rectangle<float> ((float) stereoRow.getX(), (float) stereoRow.getY(), 70.0f, (float) stereoRow.getHeight()),
                juce::Justification::centredLeft, true);
}
