/*
 * Decides who paints a component's still layer by looking for a ScalingEditor among its parents,
 * afresh on each call.
 */
#include "family/ui/Backdrop.h"

#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/ScalingEditor.h"

namespace family
{
bool backdropIsKept (const juce::Component& component)
{
    return component.findParentComponentOfClass<ScalingEditor>() != nullptr;
}

void fillFamilyBackground (juce::Graphics& g, const juce::Component& component, juce::Colour top, juce::Colour bottom)
{
    if (! backdropIsKept (component))
        fillVerticalGradient (g, component.getLocalBounds().toFloat(), top, bottom);
}

void backdropChanged (juce::Component& component)
{
    // The search starts at the parent, so a ScalingEditor passed in does not count as its own
    // shell.
    if (auto* shell = component.findParentComponentOfClass<ScalingEditor>())
        shell->redrawBackdrop();
    else
        component.repaint();
}
} // namespace family
