#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
// Prints every visible control under `component` (at least 4 x 4) with its help text, or
// "NO HELP TEXT", indented by depth, to standard output.
void auditTooltips (juce::Component& component, int depth);
} // namespace family
