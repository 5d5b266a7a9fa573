#include "PluginEditor.h"

#include "Parameters.h"
#include "ValueTexts.h"
#include "family/ui/SegmentedSwitch.h"

namespace
{
constexpr int rowTop = 34, labelWidth = 150, controlLeft = 200, controlWidth = 420;
constexpr int switchChoices = 4; // up to this many choices show as a segmented switch

// The strip under the content already holds these.
bool shownByTheStrip (const params::Parameter& p, family::IoHost& host)
{
    const juce::String id (p.id);
    return id == "inGain" || id == host.ioOutputId() || id == "bypass" || id == "gainMatch";
}
} // namespace

GenericEchoContent::GenericEchoContent (family::IoHost& hostToUse) : host (hostToUse)
{
    look.setDark (false);
    setLookAndFeel (&look);
    auto& state = host.ioState();
    for (const auto& p : params::table)
    {
        if (shownByTheStrip (p, host) || state.getParameter (p.id) == nullptr)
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
            slider->valueFromTextFunction = [id = row.id] (const juce::String& text) { return valueText::readValue (id, text); };
            slider->updateText();
            row.control = std::move (slider);
        }
        addAndMakeVisible (*row.label);
        addAndMakeVisible (*row.control);
        rows.push_back (std::move (row));
    }
    applyTheme();
    setSize (700, 520);
    startTimer (50);
}

GenericEchoContent::~GenericEchoContent()
{
    stopTimer();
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
    look.setDark (host.ioDark());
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
    sendLookAndFeelChange();
    repaint();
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
    const int rowHeight = rows.empty() ? 0 : (getHeight() - 2 * rowTop) / (int) rows.size();
    int y = rowTop;
    for (auto& row : rows)
    {
        const int controlHeight = dynamic_cast<juce::Slider*> (row.control.get()) != nullptr ? 34 : 30;
        row.label->setBounds (controlLeft - labelWidth - 16, y, labelWidth, rowHeight);
        row.control->setBounds (controlLeft, y + (rowHeight - controlHeight) / 2, controlWidth, controlHeight);
        y += rowHeight;
    }
}
