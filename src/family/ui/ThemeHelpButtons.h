#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
// The two small buttons at the top of every family editor.

// A circle, half filled: switches between the light and dark themes. Its owner sets onClick.
class ThemeButton : public juce::Button
{
public:
    ThemeButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A "?" in a circle, filled while pop-up help is on; a click switches help for every instance.
class HelpButton : public juce::Button
{
public:
    HelpButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace family
