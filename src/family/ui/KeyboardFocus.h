#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
// Keeps a button from taking the keyboard focus, even when it is clicked.
void keepOffTheKeyboard (juce::Button& button);

// Keeps every button under `root` (at any depth) from taking the keyboard focus.
void noKeysOnButtons (juce::Component& root);
} // namespace family
