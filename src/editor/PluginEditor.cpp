/*
 * Builds the echo's window from the control table and keeps it in step with the processor. A knob,
 * its attachment and its table row share one index, so the three have to keep the same order.
 * Edits reach the parameters through the attachments, or through tap() for the time; a 50 ms tick
 * then reads the state back, fills a RepeatsDisplay and hands it to the repeats view only when it
 * differs from the last one. Background, panels and captions form a still layer that a tick asks
 * for again only when the theme or the time mode has changed.
 */
#include "editor/PluginEditor.h"

#include "Parameters.h"
#include "TypedText.h"
#include "editor/ValueTexts.h"
#include "family/ui/Captions.h"
#include "family/ui/KeyboardFocus.h"

#include <cmath>
#include <string_view>

namespace
{
juce::StringArray choicesOf (const char* id)
{
    const auto& p = params::get (id);
    return juce::StringArray (p.choices, p.numChoices);
}

float raw (EchoAudioProcessor& processor, const char* id)
{
    // The id has to be one the parameter tree knows: getRawParameterValue returns null for any
    // other, and the result is dereferenced at once. The value is the plain one, so a choice comes
    // as its index and a switch as 0 or 1, which callers test against 0.5.
    return processor.parameters.getRawParameterValue (id)->load();
}

bool shownIn (editorTable::Shown shown, bool synced)
{
    using editorTable::Shown;
    // In Free mode the second test reads false == false for a whenFree row, which shows it, and
    // true == false for a whenSynced row, which hides it.
    return shown == Shown::always || (shown == Shown::whenSynced) == synced;
}

// Each cell's caption in a time mode: the name of the knob it shows.
std::array<juce::String, editorTable::numCells> captionsIn (bool synced)
{
    std::array<juce::String, editorTable::numCells> captions;
    for (const auto& row : editorTable::knobs)
        if (shownIn (row.shown, synced))
            captions[(size_t) row.cell] = params::get (row.id).name;
    return captions;
}

// Whether a control counts as touched: the press began on it (or inside it), or, with no button
// down, the mouse is over it.
bool touched (const juce::Component& control, const juce::Component* held)
{
    // While a press lasts, only the component it began on counts, so a drag that passes over a
    // neighbour keeps showing the first control. The parent test covers a press on a child, such
    // as a slider's text box.
    if (held != nullptr)
        return held == &control || control.isParentOf (held);
    return control.isMouseOverOrDragging (true);
}
} // namespace

EchoAudioProcessorEditor::EchoAudioProcessorEditor (EchoAudioProcessor& p)
    : processor (p), syncSwitch (p.parameters, ids::sync, choicesOf (ids::sync)),
      stereoSwitch (p.parameters, ids::stereo, choicesOf (ids::stereo)), freezeButton (params::get (ids::freeze).name),
      tapButton ("Tap"), freezeAttachment (p.parameters, ids::freeze, freezeButton),
      tapTimer (params::get (ids::time).start, params::get (ids::time).end)
{
    setLookAndFeel (&look);
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const auto& row = editorTable::knobs[k];
        auto& slider = knobs[k];
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 110, 18);
        // The attachment installs its own text functions and reset value on the slider, so it has
        // to come first: the settings below replace them.
        attachments[k] = std::make_unique<Attachment> (p.parameters, row.id, slider);
        // Reset values and texts come from the parameter table and the knob's own format; typed
        // values read back in the same units ("1.2 kHz", "1.50 s").
        slider.setDoubleClickReturnValue (true, (double) params::defaultOf (row.id));
        slider.textFromValueFunction = valueText::of (params::get (row.id));
        // "nan" is no value: the knob keeps its own rather than pass it on to the parameter.
        slider.valueFromTextFunction = [&parameter = params::get (row.id), &slider] (const juce::String& text)
        {
            const double value = params::readTyped (parameter, text);
            return std::isnan (value) ? slider.getValue() : value;
        };
        slider.setTooltip (row.help);
        slider.updateText();
        addAndMakeVisible (slider);
    }
    stereoSwitch.separated = true;
    stereoSwitch.repaint();
    stereoSwitch.setTooltip (editorTable::stereoSwitch.help);
    addAndMakeVisible (stereoSwitch);
    syncSwitch.setTooltip (editorTable::timeModeSwitch.help);
    addAndMakeVisible (syncSwitch);
    freezeButton.setTooltip (editorTable::freezeSwitch.help);
    addAndMakeVisible (freezeButton);
    // A tap counts when it lands, not when the button lets go.
    tapButton.setTriggeredOnMouseDown (true);
    tapButton.getProperties().set ("quiet", true);
    tapButton.setTooltip (editorTable::tapHelp);
    tapButton.onClick = [this] { tap (juce::Time::getMillisecondCounterHiRes()); };
    addAndMakeVisible (tapButton);
    repeatsView.look = &look;
    addAndMakeVisible (repeatsView);

    // The switch only flips the stored theme: the timer shows it.
    themeButton.onClick = [this] { processor.theme.toggle(); };
    addAndMakeVisible (themeButton);
    addAndMakeVisible (helpButton);

    // Taking the stored theme here means the first tick finds look.dark already matching and asks
    // for no needless repaint.
    look.setDark (processor.theme.isDark());
    sendLookAndFeelChange();
    family::noKeysOnButtons (*this);
    setSize (designWidth, designHeight);
    // Recorded before updateVisibility(), which compares against it: a session that opens in
    // Synced mode would otherwise look like a change of mode and ask for the still layer again.
    captionsSynced = raw (processor, ids::sync) > 0.5f;
    captions = captionsIn (captionsSynced);
    updateVisibility();
    // The second argument passes on events from nested children too, so a press on a knob's text
    // box reaches the tracker as well.
    addMouseListener (&holdTracker, true);
    startTimer (50);
}

juce::Slider& EchoAudioProcessorEditor::knob (const char* id)
{
    // Compares the text of the ids, not their addresses. An unknown id stops a debug build at the
    // assertion; a release build carries on with the first knob.
    for (size_t k = 0; k < knobs.size(); ++k)
        if (std::string_view (editorTable::knobs[k].id) == id)
            return knobs[k];
    jassertfalse; // every caller names a knob of the table
    return knobs[0];
}

EchoAudioProcessorEditor::~EchoAudioProcessorEditor()
{
    removeMouseListener (&holdTracker);
    // Members are destroyed before the Component base, which would be left pointing at a look that
    // is gone.
    setLookAndFeel (nullptr);
}

void EchoAudioProcessorEditor::resized()
{
    // At the design size of 1134 x 520 the repeats area ends at y = 310, the echo's panel is 632
    // wide from x = 34, and the movement panel starts at 34 + 632 + 12 = 678. Extra width goes to
    // the echo's panel, as the other one is fixed at 422.
    const int w = getWidth(), h = getHeight();
    const auto atLeastZero = [] (int v) { return std::max (v, 0); };
    themeButton.setBounds (w - 52, 20, 28, 28);
    helpButton.setBounds (w - 86, 20, 28, 28);
    syncSwitch.setBounds (220, 20, 140, 28);
    tapButton.setBounds (372, 20, 64, 28);
    repeatsArea = { 24, 58, w - 48, h - 268 };
    repeatsView.setBounds (46, 72, atLeastZero (w - 92), atLeastZero (h - 296));
    controlsArea = { 34, repeatsArea.getBottom() + 4, w - 68 - panelGap - movementPanelWidth, 172 };
    movementArea = { controlsArea.getRight() + panelGap, controlsArea.getY(), movementPanelWidth, 172 };
    // Both panels' cells are as wide: the echo's panel's sixth.
    const int c = controlsArea.getWidth() / editorTable::echoPanelCells;
    for (size_t k = 0; k < cells.size(); ++k)
    {
        // With c = 632 / 6 = 105 at the design size, cell 5 starts at 34 + 525 = 559, and cell 6
        // begins afresh at the movement panel's x = 678.
        const bool inEchoPanel = (int) k < editorTable::echoPanelCells;
        const int x = inEchoPanel ? controlsArea.getX() + (int) k * c
                                  : movementArea.getX() + ((int) k - editorTable::echoPanelCells) * c;
        cells[k] = { x, controlsArea.getY(), c, 172 };
    }
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const auto& cell = cells[(size_t) editorTable::knobs[k].cell];
        knobs[k].setBounds (cell.getX() + 12, cell.getY() + 32, atLeastZero (cell.getWidth() - 24),
                            atLeastZero (cell.getHeight() - 80));
    }
    stereoRow = { controlsArea.getX() + 24, controlsArea.getBottom() - 44, controlsArea.getWidth() - 48, 32 };
    stereoSwitch.setBounds (controlsArea.getX() + 108, controlsArea.getBottom() - 44, controlsArea.getWidth() - 132,
                            32);
    freezeRow = { movementArea.getX() + 24, movementArea.getBottom() - 44, movementArea.getWidth() - 48, 32 };
    freezeButton.setBounds (freezeRow);
}

void EchoAudioProcessorEditor::updateVisibility()
{
    const bool synced = raw (processor, ids::sync) > 0.5f;
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k].setVisible (shownIn (editorTable::knobs[k].shown, synced));
    // Synced, the note sets the time: the tap button stays (its help says why it does nothing) but
    // steps back.
    tapButton.setAlpha (synced ? 0.45f : 1.0f);
    if (synced != captionsSynced)
    {
        // The captions belong to the still layer, so it has to be asked for again once they are
        // rebuilt. Storing the new mode keeps the next tick from doing all this a second time.
        captionsSynced = synced;
        captions = captionsIn (synced);
        ++wholeRepaints;
        family::backdropChanged (*this);
    }
}

void EchoAudioProcessorEditor::timerCallback() { refresh(); }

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
    d.delaySeconds = processor.shownDelaySeconds();
    d.bpm = processor.currentBpm.load();
    d.hostTempo = processor.hostGivesTempo.load();
    // The picture uses the loop's gain, not the percentage: 100 % gives 0.95 and 50 % gives 0.475.
    d.feedback = echo::loopGainOf ((float) knob (ids::feedback).getValue());
    d.mix = (float) knob (ids::mix).getValue() * 0.01f;
    d.stereoMode = echo::stereoModeOf (raw (processor, ids::stereo));
    d.noteName = valueText::note (knob (ids::note).getValue());
    d.highPassHz = (float) knob (ids::highpass).getValue();
    d.lowPassHz = (float) knob (ids::lowpass).getValue();
    auto& tone = knob (ids::tone);
    // Uses the knob's position along its travel rather than its value, mapped to -1 ... 1: the
    // middle gives 0, three quarters of the way 0.5.
    d.tone = 2.0f * (float) tone.valueToProportionOfLength (tone.getValue()) - 1.0f;
    d.duck = (float) knob (ids::duck).getValue() * 0.01f;
    d.motion = (float) knob (ids::motion).getValue() * 0.01f;
    d.drive = (float) knob (ids::drive).getValue() * 0.01f;
    d.diffusion = (float) knob (ids::diffusion).getValue() * 0.01f;
    d.frozen = raw (processor, ids::freeze) > 0.5f;
    // Has to run before the comparison, since the highlight and the guide text are part of what is
    // compared; otherwise touching a control would change nothing on screen.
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
    // At most one control is touched: the one under the mouse, or the one the press began on.
    const auto* held = holdTracker.held.getComponent();
    const auto show = [&d] (Overlay overlay, const char* name, const juce::String& value)
    {
        d.highlight = overlay;
        d.guide = family::guideText (name, value);
    };
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& slider = knobs[k];
        // Time and note lie on the same bounds, so the hidden one has to be passed over or it
        // could answer for the one shown.
        if (! slider.isVisible() || ! touched (slider, held))
            continue;
        const auto& row = editorTable::knobs[k];
        show (row.overlay, params::get (row.id).name, slider.getTextFromValue (slider.getValue()));
        if (row.overlay == Overlay::mix)
            d.mixPosition = (float) slider.valueToProportionOfLength (slider.getValue());
        return;
    }
    for (const auto& [control, row] :
         { std::pair<juce::Component&, const editorTable::Switch&> { syncSwitch, editorTable::timeModeSwitch },
           std::pair<juce::Component&, const editorTable::Switch&> { stereoSwitch, editorTable::stereoSwitch },
           std::pair<juce::Component&, const editorTable::Switch&> { freezeButton, editorTable::freezeSwitch } })
    {
        if (! control.isVisible() || ! touched (control, held))
            continue;
        show (row.overlay, row.guideName != nullptr ? row.guideName : params::get (row.id).name,
              processor.parameters.getParameter (row.id)->getCurrentValueAsText());
        return;
    }
    if (touched (tapButton, held))
    {
        // The tap button moves the time, so it borrows the time knob's text and overlay; in Synced
        // mode the reason nothing happens takes the place of the value.
        auto& time = knob (ids::time);
        show (Overlay::delayTime, "Tap", d.synced ? "only in Free mode" : time.getTextFromValue (time.getValue()));
    }
}

void EchoAudioProcessorEditor::tap (double nowMs)
{
    if (raw (processor, ids::sync) > 0.5f)
    {
        // A tap made in Synced mode forgets the earlier ones, so that one from before the switch
        // is not paired with one made after switching back.
        tapTimer.reset();
        return;
    }
    if (const auto ms = tapTimer.tap (nowMs))
    {
        auto* time = processor.parameters.getParameter (ids::time);
        time->beginChangeGesture();
        // The call takes a normalised value, so the milliseconds go through the parameter's own
        // range first. The begin and end calls around it mark one complete edit for the host, and
        // the time knob follows through its attachment.
        time->setValueNotifyingHost (time->convertTo0to1 ((float) *ms));
        time->endChangeGesture();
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
    g.drawText ("zu delay", juce::Rectangle<float> (58.0f, 18.0f, 200.0f, 28.0f), juce::Justification::centredLeft,
                true);
    g.setColour (p.textDim);
    g.setFont (family::familyFont (11.0f, true));
    g.drawText ("velmora audio", juce::Rectangle<float> (w - 298.0f, 22.0f, 200.0f, 20.0f),
                juce::Justification::centredRight, true);

    const juce::Rectangle<float> back ((float) repeatsArea.getX(), (float) repeatsArea.getY(),
                                       (float) repeatsArea.getWidth(),
                                       (float) (controlsArea.getBottom() + 10 - repeatsArea.getY()));
    // The cast picks withAlpha's 0 ... 255 overload; a bare int would fit that and the float one
    // equally and not compile.
    g.setColour (p.panel.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (back, 10.0f);
    g.setColour (p.textDim.withAlpha ((juce::uint8) (look.dark ? 0x38 : 0x33)));
    g.drawRoundedRectangle (back.getX() + 0.5f, back.getY() + 0.5f, std::max (0.0f, back.getWidth() - 1.0f),
                            std::max (0.0f, back.getHeight() - 1.0f), 10.0f, 1.0f);

    for (const auto& area : { controlsArea, movementArea })
    {
        juce::Path controls;
        controls.addRoundedRectangle (area.toFloat(), 12.0f);
        // The panel's soft shadow from gradients: a blurred image of it costs several milliseconds
        // a paint at large scales, and the rounded corners lie inside the blur anyway.
        juce::DropShadow (family::shadowColour (p, 0.05f, 0.6f), 10, { 0, 2 }).drawForRectangle (g, area);
        g.setColour (p.panel.withAlpha ((juce::uint8) 0x99));
        g.fillPath (controls);
        g.setColour (p.textDim.withAlpha ((juce::uint8) 0x4c));
        g.strokePath (controls, juce::PathStrokeType (1.0f));
    }

    // Captions are indexed by cell, not by knob, as two knobs share cell 0. Both panels stand at
    // the same y, so one caption height serves all cells.
    for (size_t k = 0; k < cells.size(); ++k)
        family::drawCaption (g, look, captions[k],
                             { cells[k].getX(), controlsArea.getY() + 12, cells[k].getWidth(), 14 });

    g.setColour (p.textDim);
    g.setFont (family::familyFont (10.5f, false).withExtraKerningFactor (0.12f));
    g.drawText ("STEREO",
                juce::Rectangle<float> ((float) stereoRow.getX(), (float) stereoRow.getY(), 70.0f,
                                        (float) stereoRow.getHeight()),
                juce::Justification::centredLeft, true);
}
