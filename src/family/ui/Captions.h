#pragma once

#include "family/ui/FamilyLookAndFeel.h"

namespace family
{
// A knob's caption: upper case, spaced out, dim, centred in a 14 px high row at the top of `area`.
void drawCaption (juce::Graphics& g, const FamilyLookAndFeel& look, const juce::String& text,
                  juce::Rectangle<int> area);

// The guide line that names a touched control and its value: NAME, two spaces, the value.
juce::String guideText (const juce::String& name, const juce::String& value);
} // namespace family
