/*
 * Holds the pressed component from mouse down until mouse up clears it.
 */
#include "family/ui/HoldTracker.h"

namespace family
{
void HoldTracker::mouseDown (const juce::MouseEvent& e) { held = e.originalComponent; }

void HoldTracker::mouseUp (const juce::MouseEvent&) { held = nullptr; }
} // namespace family
