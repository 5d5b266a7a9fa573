/*
 * Builds the plug-in's settings panel from the parameter table: a view of the echo's repeats above
 * one labelled row per parameter. The constructor makes the rows and binds each control to the
 * processor's state through an attachment, so edits need no code here. In the other direction a 50
 * ms timer polls the processor and the raw parameter values, copies them into the view's display
 * data and repaints it. The same tick looks up which control the mouse holds and turns it into a
 * highlight and a guide text. Controls draw with the shared look, which therefore has to outlive
 * them.
 */
#include "PluginEditor.h"

#include "Parameters.h"
#include "ValueTexts.h"
#include "family/ui/SegmentedSwitch.h"

namespace
{
// rowTop is 182, exactly the lower edge of the panel that paint() draws: the view ends at 176 and
// the panel reaches 6 further.
constexpr int viewHeight = 176, rowTop = viewHeight + 6, rowBottom = 14;
constexpr int labelWidth = 150, controlLeft = 200, controlWidth = 420;
constexpr int switchChoices = 4; // up to this many choices show as a segmented switch

// The strip under the content already holds these.
bool shownByTheStrip (const params::Parameter& p, family::IoHost& host)
{
    // A juce::String, so that the comparisons below look at the characters and not at pointers.
    const juce::String id (p.id);
    return id == "inGain" || id == host.ioOutputId() || id == "bypass" || id == "gainMatch";
}

// The value in the parameter's own terms (ms, %, Hz or a choice index), not normalised. The ID
// must exist in the state: an unknown one yields a null pointer, which is dereferenced here.
float raw (EchoAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// What the repeats view shows for a held control: 1 time, 2 feedback, 3 mix, 4 tone, 5 and 6 the filters.
int highlightFor (const juce::String& id)
{
    if (id == ids::time || id == ids::note || id == ids::sync) return 1;
    if (id == ids::feedback) return 2;
    if (id == ids::mix) return 3;
    if (id == ids::tone) return 4;
    if (id == ids::highpass) return 5;
    if (id == ids::lowpass) return 6;
    // No highlight, as for the stereo, duck and motion controls.
    return 0;
}
} // namespace

GenericEchoContent::GenericEchoContent (EchoAudioProcessor& processorToShow) : processor (processorToShow)
{
    look.setDark (false);
    setLookAndFeel (&look);
    repeats.look = &look;
    addAndMakeVisible (repeats);
    auto& state = processor.parameters;
    for (const auto& p : params::table)
    {
        if (shownByTheStrip (p, processor) || state.getParameter (p.id) == nullptr)
            continue;
        Row row;
        row.id = p.id;
        row.label = std::make_unique<juce::Label> (juce::String(), p.name);
        row.label->setJustificationType (juce::Justification::centredRight);
        if (p.isChoice() && p.numChoices <= switchChoices)
        {
            row.control = std::make_unique<SegmentedControl> (state, p.id, juce::StringArray (p.choices, p.numChoices));
            static_cast<SegmentedControl&> (*row.control).separated = p.numChoices > 2;
        }
        else if (p.isChoice())
        {
            auto box = std::make_unique<juce::ComboBox>();
            // Item IDs start at 1 because a combo box keeps 0 for "nothing selected". The items go
            // in before the attachment, which selects the current one as it is made.
            box->addItemList (juce::StringArray (p.choices, p.numChoices), 1);
            row.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, p.id, *box);
            row.control = std::move (box);
        }
        else
        {
            auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
            slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 76, 22);
            row.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, p.id, *slider);
            // After the attachment, which installs the parameter's own: each knob shows and reads its texts.
            slider->textFromValueFunction = valueText::forParameter (p.id);
            // Captures a copy of the ID, since the local row is moved away while the slider keeps
            // this function.
            slider->valueFromTextFunction = [id = row.id] (const juce::String& text) { return valueText::readValue (id, text); };
            slider->updateText();
            row.control = std::move (slider);
        }
        addAndMakeVisible (*row.label);
        addAndMakeVisible (*row.control);
        // Moving a row leaves its control where it is on the heap, so the attachment's reference
        // and the parent's child pointer stay valid as the vector grows.
        rows.push_back (std::move (row));
    }
    applyTheme();
    addMouseListener (&holdTracker, true);
    // Calls resized(), so all rows must exist by now.
    setSize (700, 520);
    refresh();
    startTimer (50);
}

GenericEchoContent::~GenericEchoContent()
{
    // First, so that no tick reads the rows while they are torn down.
    stopTimer();
    removeMouseListener (&holdTracker);
    rows.clear(); // attachments and controls go before the look they draw with
    setLookAndFeel (nullptr);
}

juce::Component* GenericEchoContent::controlFor (const juce::String& parameterId) const
{
    for (const auto& row : rows)
        if (row.id == parameterId)
            return row.control.get();
    return nullptr;
}

void GenericEchoContent::applyTheme()
{
    look.setDark (processor.ioDark());
    const auto& p = look.palette;
    // Controls of the framework's own that the family look leaves to the framework's colours.
    look.setColour (juce::ComboBox::backgroundColourId, p.raised);
    look.setColour (juce::ComboBox::textColourId, p.text);
    look.setColour (juce::ComboBox::outlineColourId, p.track);
    look.setColour (juce::ComboBox::arrowColourId, p.textDim);
    look.setColour (juce::PopupMenu::backgroundColourId, p.raised);
    look.setColour (juce::PopupMenu::textColourId, p.text);
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent.withAlpha ((juce::uint8) 0x40));
    look.setColour (juce::PopupMenu::highlightedTextColourId, p.text);
    look.setColour (juce::Label::textColourId, p.text);
    look.setColour (juce::Slider::textBoxTextColourId, p.text);
    // Sent after the colours are set, because child controls fetch them again on this message.
    sendLookAndFeelChange();
    repaint();
}

void GenericEchoContent::timerCallback()
{
    refresh();
}

void GenericEchoContent::refresh()
{
    // Polled, but applied only on a change, so the look is not rebuilt at every tick.
    if (look.dark != processor.ioDark())
        applyTheme();

    auto& d = repeats.display;
    d.delaySeconds = processor.currentDelaySeconds.load();
    d.bpm = processor.currentBpm.load();
    d.hostTempo = processor.hostGivesTempo.load();
    d.synced = raw (processor, ids::sync) > 0.5f;
    d.noteName = valueText::note (raw (processor, ids::note));
    // Full feedback shows as 0.95; the default 35 % becomes 0.3325.
    d.feedback = juce::jlimit (0.0f, 100.0f, raw (processor, ids::feedback)) * 0.01f * 0.95f;
    d.mix = juce::jlimit (0.0f, 100.0f, raw (processor, ids::mix)) * 0.01f;
    d.stereoMode = juce::jlimit (0, 3, juce::roundToInt (raw (processor, ids::stereo)));
    d.tone = raw (processor, ids::tone) * 0.01f;
    d.highPassHz = raw (processor, ids::highpass);
    d.lowPassHz = raw (processor, ids::lowpass);
    showHeldControl();
    repeats.repaint();
}

void GenericEchoContent::showHeldControl()
{
    auto& d = repeats.display;
    // Cleared at each tick, so a released control's highlight and guide go within about 50 ms.
    d.highlight = 0;
    d.guide = {};
    for (const auto& row : rows)
    {
        auto* held = holdTracker.held.getComponent();
        // The held component may be a part inside the control, such as a slider's text box, so
        // ancestors count too.
        if (held == nullptr || (held != row.control.get() && ! row.control->isParentOf (held)))
            continue;
        d.highlight = highlightFor (row.id);
        // Not null, since the rows are made from the same table.
        const auto* spec = params::find (row.id.toStdString());
        const auto format = valueText::forParameter (row.id);
        const float value = raw (processor, spec->id);
        // Without a text function a choice shows its name, with the index clamped to the list;
        // anything else shows nothing after its title.
        d.guide = juce::String (spec->name).toUpperCase() + "  " + (format ? format (value) : juce::String (spec->choices != nullptr ? spec->choices[juce::jlimit (0, spec->numChoices - 1, juce::roundToInt (value))] : ""));
        if (auto* slider = dynamic_cast<juce::Slider*> (row.control.get()))
            d.mixPosition = (float) slider->valueToProportionOfLength (slider->getValue());
    }
}

void GenericEchoContent::paint (juce::Graphics& g)
{
    const auto& p = look.palette;
    g.setGradientFill (juce::ColourGradient (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, (float) getHeight(), false));
    g.fillAll();
    // The view's panel: it draws no background of its own.
    const auto panel = repeats.getBounds().toFloat().expanded (10.0f, 6.0f);
    g.setColour (p.panel.withAlpha (0.7f));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (p.track);
    g.drawRoundedRectangle (panel, 10.0f, 1.0f);
}

void GenericEchoContent::resized()
{
    repeats.setBounds (24, 14, getWidth() - 48, viewHeight - 14);
    // Whole pixels, the remainder staying at the bottom: 11 rows in a height of 520 get 324 / 11 =
    // 29 each.
    const int rowHeight = rows.empty() ? 0 : (getHeight() - rowTop - rowBottom) / (int) rows.size();
    int y = rowTop;
    for (auto& row : rows)
    {
        const int controlHeight = dynamic_cast<juce::Slider*> (row.control.get()) != nullptr ? 34 : 30;
        row.label->setBounds (controlLeft - labelWidth - 16, y, labelWidth, rowHeight);
        row.control->setBounds (controlLeft, y + (rowHeight - controlHeight) / 2, controlWidth, controlHeight);
        y += rowHeight;
    }
}
