/*
 * Turns off both ways a button gets keyboard focus, by asking and by mouse click, for one button
 * or a whole component tree.
 */
#include "family/ui/KeyboardFocus.h"

namespace family
{
void keepOffTheKeyboard (juce::Button& button)
{
    // Both settings are needed: the first alone governs wanting the focus, while the second stops
    // a click from taking it.
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
}

void noKeysOnButtons (juce::Component& root)
{
    // This walks the children that exist now, so a button added later needs another call. `root`
    // itself is not changed, even if it is a button.
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            keepOffTheKeyboard (*button);
        noKeysOnButtons (*child);
    }
}
} // namespace family
