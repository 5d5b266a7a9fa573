/*
 * Walks a component tree depth first and prints a line for each control it finds, a parent before
 * its children, so that missing help texts stand out.
 */
#include "family/ui/HelpTextAudit.h"

#include <cstdio>
#include <typeinfo>

namespace family
{
void auditTooltips (juce::Component& component, int depth)
{
    for (auto* k : component.getChildren())
    {
        // A hidden or tiny component takes its whole subtree out of the audit: one of 40 x 3 is
        // passed over with everything in it.
        if (! k->isVisible() || k->getWidth() < 4 || k->getHeight() < 4)
            continue;
        auto* client = dynamic_cast<juce::TooltipClient*> (k);
        const bool control = dynamic_cast<juce::Slider*> (k) != nullptr || dynamic_cast<juce::Button*> (k) != nullptr
            || dynamic_cast<juce::ComboBox*> (k) != nullptr || client != nullptr;
        if (control)
        {
            const auto tip = client != nullptr ? client->getTooltip() : juce::String();
            if (tip.isEmpty() && dynamic_cast<juce::Slider*> (k->getParentComponent()) != nullptr)
                continue;
            // Buttons also print their caption, which tells apart several of the same class.
            const auto* button = dynamic_cast<juce::Button*> (k);
            std::printf ("%s%-28s %4d,%4d  %dx%d  [%s]  %s\n", juce::String::repeatedString ("  ", depth).toRawUTF8(),
                         typeid (*k).name(), k->getX(), k->getY(), k->getWidth(), k->getHeight(),
                         button != nullptr ? button->getButtonText().toRawUTF8() : "",
                         tip.isEmpty() ? "NO HELP TEXT" : tip.toRawUTF8());
        }
        auditTooltips (*k, depth + 1);
    }
}
} // namespace family
