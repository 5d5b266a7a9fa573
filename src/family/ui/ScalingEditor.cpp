#include "family/ui/ScalingEditor.h"

#include "family/state/Settings.h"
#include "family/ui/Backdrop.h"

#include <cmath>
#include <limits>

namespace family
{
namespace
{
const juce::String scaleKey { "scale" };

constexpr int meterTop = 58, meterBottom = 14;
} // namespace

double ScalingEditor::aspectRatioOf (int width, int height) noexcept
{
    const double exact = (double) width / (double) height;
    const float single = (float) exact;
    return single < exact ? (double) std::nextafter (single, std::numeric_limits<float>::max()) : exact;
}

ScalingEditor::ScalingEditor (juce::AudioProcessor& plugin, std::unique_ptr<juce::Component> contentToShow)
    : juce::AudioProcessorEditor (plugin), content (std::move (contentToShow))
{
    look.setDark (false);
    setOpaque (true);
    const int contentWidth = std::max (1, content->getWidth());
    contentHeight = std::max (1, content->getHeight());
    addAndMakeVisible (holder);
    holder.setLookAndFeel (&look); // for what has no look of its own, such as a meter's tip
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
    // Last, so that a tip shows above everything; scaled with the rest, so it is as sharp.
    tips = std::make_unique<HelpTooltipWindow> (&holder);
    tips->auditor.target = this;

    setResizable (true, true);
    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio (aspectRatioOf (designWidth, designHeight));
        setResizeLimits (designWidth * 7 / 10, designHeight * 7 / 10, designWidth * 5 / 2, designHeight * 5 / 2);
    }
    // The limits give the editor a new corner: it takes the family's look once they are set. Its
    // drags and clicks, and right-clicks anywhere in the window, come here too.
    if (resizableCorner != nullptr)
    {
        resizableCorner->setLookAndFeel (&look);
        resizableCorner->addMouseListener (this, false);
    }
    holder.addMouseListener (this, true);

    const double stored = readSetting (sharedOptions(), scaleKey, 1.0);
    chooseScale (std::isfinite (stored) ? stored : 1.0);
}

ScalingEditor::~ScalingEditor()
{
    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (nullptr);
    holder.setLookAndFeel (nullptr);
    // Only a window the user could see and resize has a scale to remember: an editor that tools
    // build just to ask about it (the LV2 bundle's description is written that way at build
    // time) leaves the builder's settings alone.
    if (wasShown)
        writeSetting (sharedOptions(), scaleKey, chosenScale);
}

void ScalingEditor::chooseScale (double scale)
{
    chosenScale = juce::jlimit (minScale, maxScale, scale);
    setSize (juce::roundToInt (designWidth * chosenScale), juce::roundToInt (designHeight * chosenScale));
}

juce::PopupMenu ScalingEditor::sizeMenu()
{
    const auto percentOf = [] (double scale) { return juce::String (juce::roundToInt (scale * 100.0)) + " %"; };
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("Window size");
    for (std::size_t i = 0; i < menuScales.size(); ++i)
    {
        const auto percent = percentOf (menuScales[i]);
        menu.addItem ((int) i + 1, menuScales[i] == 1.0 ? percent + "  (default)" : percent, true,
                      std::abs (chosenScale - menuScales[i]) < 0.005);
    }
    // Some hosts keep a window at least as large as it opened: say so, rather than leave the tick
    // and the window disagreeing without a word.
    const double shown = (double) getWidth() / (double) designWidth;
    if (std::abs (shown - chosenScale) * designWidth > 2.0)
    {
        menu.addSeparator();
        menu.addItem (notAtChosenSizeItem,
                      "The host keeps this window at " + percentOf (shown) + ": the next one opens at "
                          + percentOf (chosenScale),
                      false);
    }
    return menu;
}

void ScalingEditor::showSizeMenu (juce::Rectangle<int> screenArea)
{
    // Inside the window: a menu of its own on the desktop fares badly in some hosts' windows.
    const auto options = juce::PopupMenu::Options().withTargetScreenArea (screenArea).withParentComponent (this);
    sizeMenu().showMenuAsync (options,
                              [safe = juce::Component::SafePointer<ScalingEditor> (this)] (int picked)
                              {
                                  if (safe != nullptr && picked >= 1 && picked <= (int) menuScales.size())
                                      safe->chooseScale (menuScales[(std::size_t) picked - 1]);
                              });
}

void ScalingEditor::showSizeMenu (juce::Component& target) { showSizeMenu (target.getScreenBounds()); }

bool ScalingEditor::isEmptyPart (juce::Component* clicked) const
{
    for (auto* c = clicked; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<const juce::Slider*> (c) != nullptr || dynamic_cast<const juce::Button*> (c) != nullptr
            || dynamic_cast<const juce::TextEditor*> (c) != nullptr || dynamic_cast<const LevelMeter*> (c) != nullptr
            || c->getMouseCursor() == juce::MouseCursor::PointingHandCursor)
            return false;
    return true;
}

void ScalingEditor::mouseDown (const juce::MouseEvent& e)
{
    if (resizableCorner != nullptr && e.eventComponent == resizableCorner.get())
        gripStart = getBounds();
    else if (e.mods.isPopupMenu() && isEmptyPart (e.eventComponent))
        showSizeMenu (juce::Rectangle<int> (e.getScreenX(), e.getScreenY(), 1, 1));
}

void ScalingEditor::mouseUp (const juce::MouseEvent& e)
{
    if (resizableCorner == nullptr || e.eventComponent != resizableCorner.get())
        return;
    if (! e.mouseWasDraggedSinceMouseDown() || e.mods.isPopupMenu())
    {
        showSizeMenu (*resizableCorner);
        return;
    }
    // A drag of the grip is the user's choice: the size it asked for, which a host may answer
    // later than now, or not at all.
    auto asked = gripStart.withSize (gripStart.getWidth() + e.getDistanceFromDragStartX(),
                                     gripStart.getHeight() + e.getDistanceFromDragStartY());
    if (auto* limits = getConstrainer())
        limits->checkBounds (asked, gripStart, {}, false, false, true, true);
    chosenScale = juce::jlimit (minScale, maxScale, (double) asked.getWidth() / (double) designWidth);
}

void ScalingEditor::parentHierarchyChanged()
{
    wasShown = wasShown || getParentComponent() != nullptr || isOnDesktop();
}

juce::PropertiesFile::Options ScalingEditor::sharedOptions() const { return sharedSettingsOptions(); }

void ScalingEditor::resized()
{
    const float s = (float) getWidth() / (float) designWidth;
    holder.setTransform (juce::AffineTransform::scale (s));
    holder.setBounds (0, 0, designWidth, designHeight);
    backdropStale = true;
}

void ScalingEditor::redrawBackdrop()
{
    backdropStale = true;
    repaint();
}

bool ScalingEditor::themeIsDark() const
{
    if (auto* host = dynamic_cast<IoHost*> (&processor))
        return host->ioDark();
    if (auto* contentLook = dynamic_cast<FamilyLookAndFeel*> (&content->getLookAndFeel()))
        return contentLook->dark;
    return false;
}

void ScalingEditor::paint (juce::Graphics& g)
{
    // One image pixel per device pixel: the window's own pixels, times the display's scale.
    const float pixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = std::max (1, juce::roundToInt ((float) getWidth() * pixelsPerUnit));
    const int height = std::max (1, juce::roundToInt ((float) getHeight() * pixelsPerUnit));
    if (backdropStale || backdrop.getWidth() != width || backdrop.getHeight() != height)
        drawBackdrop (pixelsPerUnit, width, height);

    if (pixelsPerUnit == 1.0f)
    {
        g.drawImageAt (backdrop, 0, 0);
        return;
    }
    // Nearest pixels: the image is already at the device's resolution, and a filter would soften it.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / pixelsPerUnit));
}

void ScalingEditor::drawBackdrop (float pixelsPerUnit, int width, int height)
{
    // Every still layer in the same theme, whichever part noticed the switch first.
    if (strip != nullptr)
        strip->followTheme();
    for (auto* meter : { inputMeter.get(), outputMeter.get() })
        if (meter != nullptr)
            meter->followTheme();
    const bool dark = themeIsDark();
    if (look.dark != dark)
    {
        look.setDark (dark);
        if (resizableCorner != nullptr)
            resizableCorner->repaint();
    }
    const auto& p = look.palette;

    // Drawn where the framework's blending is fastest, then kept without alpha: every pixel of
    // the window is opaque, and an opaque image is the cheapest to copy to the screen.
    juce::Image layers (juce::Image::ARGB, width, height, false);
    {
        juce::Graphics g (layers);
        g.addTransform (juce::AffineTransform::scale (pixelsPerUnit));
        // The strip's colour from the foot of the gradient down, to the window's last row.
        const float gradientFoot = std::floor ((float) contentHeight * (float) getWidth() / (float) designWidth);
        g.setColour (p.backgroundBottom);
        g.fillRect (
            juce::Rectangle<float> (0.0f, gradientFoot, (float) getWidth(), (float) getHeight() - gradientFoot));
        g.addTransform (holder.getTransform());
        fillVerticalGradient (g, { 0.0f, 0.0f, (float) designWidth, (float) contentHeight }, p.backgroundTop,
                              p.backgroundBottom);
        for (auto* child : holder.getChildren())
        {
            auto* layer = dynamic_cast<Backdrop*> (child);
            if (layer == nullptr || ! child->isVisible())
                continue;
            const juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (child->getPosition());
            g.reduceClipRegion (child->getLocalBounds());
            layer->paintBackdrop (g);
        }
    }
    backdrop = layers.convertedToFormat (juce::Image::RGB);
    backdropStale = false;
}
} // namespace family
