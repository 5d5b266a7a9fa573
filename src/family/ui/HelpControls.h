#pragma once

#include "family/ui/TipLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The theme and help buttons, the tooltip window that shows help only while help is on, the
// help-text audit, and two small helpers every family editor uses.

namespace family
{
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

// Shows a control's help text as its tooltip, only while pop-up help is on (the help button's own
// tip always), in the family's look beside the control it describes. With ZU_TIPS set, prints the
// audit of its parent's help texts once, shortly after it opens.
class HelpTooltipWindow : public juce::TooltipWindow
{
public:
    explicit HelpTooltipWindow (juce::Component* parent);
    ~HelpTooltipWindow() override;

    juce::String getTipFor (juce::Component&) override;

    // Shows `control`'s tip beside it now, as resting the pointer on it would after the delay.
    void showTipFor (juce::Component& control);

    // The control a tip describes: the outermost of `c` and its parents that shows the same tip
    // (a knob's value box shows its knob's).
    static juce::Component& describedControl (juce::Component& c, const juce::String& tip);

    // Whether the component's tip may show now: while help is on, and always the help button's.
    static bool tipsAllowedFor (juce::Component&);

    class Auditor : public juce::Timer
    {
    public:
        void timerCallback() override;
        juce::Component::SafePointer<juce::Component> target;
    };

    Auditor auditor;
    TipLook look;

private:
    // The next tip describes `c` (or the control it belongs to): beside it, in its palette.
    void aimAt (juce::Component& c, const juce::String& tip);
};

// Prints every visible control under `component` (at least 4 x 4) with its help text, or
// "NO HELP TEXT", indented by depth, to standard output.
void auditTooltips (juce::Component& component, int depth);

// Keeps a button from taking the keyboard focus, even when it is clicked.
void keepOffTheKeyboard (juce::Button& button);

// Keeps every button under `root` (at any depth) from taking the keyboard focus.
void noKeysOnButtons (juce::Component& root);

// Remembers the component under the current mouse press, even once the mouse leaves it.
class HoldTracker : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Component::SafePointer<juce::Component> held;
};
} // namespace family
