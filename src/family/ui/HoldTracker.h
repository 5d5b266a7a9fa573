#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
// Remembers the component under the current mouse press, even once the mouse leaves it.
class HoldTracker : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Component::SafePointer<juce::Component> held;
};
} // namespace family
