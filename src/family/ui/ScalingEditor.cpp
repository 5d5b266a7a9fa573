#include "family/ui/ScalingEditor.h"

#include "family/state/Settings.h"

#include <cmath>

namespace family
{
namespace
{
const juce::String scaleKey { "scale" };
constexpr int meterTop = 58, meterBottom = 14;
} // namespace

ScalingEditor::ScalingEditor (juce::AudioProcessor& plugin, std::unique_ptr<juce::Component> contentToShow)
    : juce::AudioProcessorEditor (plugin), content (std::move (contentToShow))
{
    const int contentWidth = std::max (1, content->getWidth());
    contentHeight = std::max (1, content->getHeight());
    addAndMakeVisible (holder);
    holder.addAndMakeVisible (*content);

    if (auto* host = dynamic_cast<IoHost*> (&plugin))
    {
        strip = std::make_unique<IoStrip> (*host);
        holder.addAndMakeVisible (*strip);
        inputMeter = std::make_unique<LevelMeter> (*host, false, meterTop, meterBottom);
        outputMeter = std::make_unique<LevelMeter> (*host, true, meterTop, meterBottom);
        holder.addAndMakeVisible (*inputMeter);
        holder.addAndMakeVisible (*outputMeter);
    }

    const int meters = inputMeter != nullptr ? LevelMeter::width : 0;
    designWidth = contentWidth + 2 * meters;
    designHeight = contentHeight + (strip != nullptr ? IoStrip::height : 0);
    holder.setSize (designWidth, designHeight);
    content->setBounds (meters, 0, contentWidth, contentHeight);
    if (inputMeter != nullptr)
    {
        inputMeter->setBounds (0, 0, LevelMeter::width, contentHeight);
        outputMeter->setBounds (contentWidth + LevelMeter::width, 0, LevelMeter::width, contentHeight);
    }
    if (strip != nullptr)
        strip->setBounds (0, contentHeight, designWidth, IoStrip::height);

    setResizable (true, true);
    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        setResizeLimits (designWidth * 7 / 10, designHeight * 7 / 10, designWidth * 5 / 2, designHeight * 5 / 2);
    }

    const double stored = readSetting (sharedOptions(), scaleKey, 1.0);
    const double scale = std::isfinite (stored) ? juce::jlimit (minScale, maxScale, stored) : 1.0;
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
}

ScalingEditor::~ScalingEditor()
{
    // Only a window the user could see and resize has a scale to remember: an editor that tools
    // build just to ask about it (the LV2 bundle's description is written that way at build
    // time) leaves the builder's settings alone.
    if (wasShown)
        writeSetting (sharedOptions(), scaleKey, (double) getWidth() / (double) designWidth);
}

void ScalingEditor::parentHierarchyChanged()
{
    wasShown = wasShown || getParentComponent() != nullptr || isOnDesktop();
}

juce::PropertiesFile::Options ScalingEditor::sharedOptions() const
{
    return sharedSettingsOptions();
}

void ScalingEditor::resized()
{
    const float s = (float) getWidth() / (float) designWidth;
    holder.setTransform (juce::AffineTransform::scale (s));
    holder.setBounds (0, 0, designWidth, designHeight);
}
} // namespace family
