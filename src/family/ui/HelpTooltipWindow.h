#pragma once

#include "family/ui/TipLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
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
} // namespace family
