/*
 * Shows help texts in a look that is aimed at one control at a time. Resting the pointer leads
 * through getTipFor, which follows the help setting; showTipFor goes straight to the display. Both
 * call aimAt first, since the look needs its control and palette before the window is placed and
 * painted.
 */
#include "family/ui/HelpTooltipWindow.h"

#include "family/state/Settings.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/HelpTextAudit.h"
#include "family/ui/ThemeHelpButtons.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace family
{
HelpTooltipWindow::HelpTooltipWindow (juce::Component* parent) : juce::TooltipWindow (parent, 700)
{
    auditor.target = parent;
    if (std::getenv ("ZU_TIPS") != nullptr)
        auditor.startTimer (120);
    look.setDark (false);
    look.window = this;
    setLookAndFeel (&look);
    // A rounded box with a shadow: what lies around it shows. The pointer stays on the control.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

// Detaches the look while it still exists: as a member it goes before the base component.
HelpTooltipWindow::~HelpTooltipWindow() { setLookAndFeel (nullptr); }

juce::Component& HelpTooltipWindow::describedControl (juce::Component& c, const juce::String& tip)
{
    auto* control = &c;
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (p);
        // The chain must be unbroken: a parent without this tip ends the walk, even if one further
        // up repeats it.
        if (client == nullptr || client->getTooltip() != tip)
            break;
        control = p;
    }
    return *control;
}

bool HelpTooltipWindow::tipsAllowedFor (juce::Component& c)
{
    return helpOn() || dynamic_cast<HelpButton*> (&c) != nullptr;
}

void HelpTooltipWindow::aimAt (juce::Component& c, const juce::String& tip)
{
    auto& control = describedControl (c, tip);
    look.control = &control;
    look.palette = familyPalette (control);
}

void HelpTooltipWindow::showTipFor (juce::Component& control)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&control);
    const auto tip = client != nullptr ? client->getTooltip() : juce::String();
    if (tip.isEmpty())
        return;
    aimAt (control, tip);
    // displayTip expects a screen position, hence the conversion of the control's centre.
    displayTip (control.localPointToGlobal (control.getLocalBounds().getCentre()), tip);
}

juce::String HelpTooltipWindow::getTipFor (juce::Component& c)
{
    if (! tipsAllowedFor (c))
        return {};
    const auto tip = juce::TooltipWindow::getTipFor (c);
    // An empty tip shows nothing, so the look keeps its last aim.
    if (tip.isNotEmpty())
        aimAt (c, tip);
    return tip;
}

void HelpTooltipWindow::Auditor::timerCallback()
{
    stopTimer();
    // Null if the parent was deleted before the timer fired.
    if (auto* c = target.getComponent())
    {
        std::printf ("--- help text audit of %s (%dx%d)\n", typeid (*c).name(), c->getWidth(), c->getHeight());
        auditTooltips (*c, 0);
        std::fflush (stdout);
    }
}
} // namespace family
