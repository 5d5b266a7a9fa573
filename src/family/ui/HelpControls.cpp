/*
 * Draws the theme and help buttons, decides when a help text may pop up, and prints which controls
 * lack one. For a component under the pointer, getTipFor first asks tipsAllowedFor, which follows
 * the shared help setting, then has aimAt point the look at the control before the base class
 * shows the text. The help button switches that same setting, so button and window need no link to
 * each other. The remaining helpers keep buttons off the keyboard focus and track the pressed
 * component.
 */
#include "family/ui/HelpControls.h"

#include "family/state/Settings.h"
#include "family/ui/FamilyLookAndFeel.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace family
{
ThemeButton::ThemeButton() : juce::Button ("theme")
{
    setTooltip ("Switch light / dark");
    setWantsKeyboardFocus (false);
}

void ThemeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    g.setColour (highlighted || down ? p.text : p.textDim);
    // A 16 x 16 mark, centred. The stroke straddles its path, so the path is inset by half of 1.5:
    // 0.75 + 14.5 + 0.75 = 16.
    const float x0 = (float) (getWidth() - 16) / 2.0f, y0 = (float) (getHeight() - 16) / 2.0f;
    g.drawEllipse (x0 + 0.75f, y0 + 0.75f, 14.5f, 14.5f, 1.5f);
    juce::Path half;
    // Angles run clockwise from twelve o'clock, so 0 to pi fills the right half. The inset of 2.5
    // leaves a 1 pixel gap inside the ring, whose inner edge lies at 1.5.
    half.addPieSegment (x0 + 2.5f, y0 + 2.5f, 11.0f, 11.0f, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}

HelpButton::HelpButton() : juce::Button ("help")
{
    setTooltip ("Pop-up help: on or off");
    setWantsKeyboardFocus (false);
    // The button keeps no on state of its own: paintButton asks helpOn each time, hence the
    // repaint after the switch.
    onClick = [this]
    {
        toggleHelp();
        repaint();
    };
}

void HelpButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    const float x0 = (float) (getWidth() - 18) / 2.0f, y0 = (float) (getHeight() - 18) / 2.0f;
    juce::Colour mark;
    if (helpOn())
    {
        g.setColour (p.accent);
        g.fillEllipse (x0, y0, 18.0f, 18.0f);
        mark = p.onAccent;
    }
    else
    {
        mark = highlighted || down ? p.text : p.textDim;
        g.setColour (mark);
        g.drawEllipse (x0 + 0.75f, y0 + 0.75f, 16.5f, 16.5f, 1.5f);
    }
    g.setColour (mark);
    g.setFont (familyFont (13.0f, false));
    g.drawText ("?", juce::roundToInt (x0), juce::roundToInt (y0), 18, 18, juce::Justification::centred, false);
}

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

HelpTooltipWindow::~HelpTooltipWindow()
{
    // The look is a member, destroyed before the base component that refers to it, so it has to be
    // detached here.
    setLookAndFeel (nullptr);
}

juce::Component& HelpTooltipWindow::describedControl (juce::Component& c, const juce::String& tip)
{
    auto* control = &c;
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (p);
        if (client == nullptr || client->getTooltip() != tip)
            break;
        control = p;
    }
    return *control;
}

bool HelpTooltipWindow::tipsAllowedFor (juce::Component& c)
{
    // The exception lets a user find out how to turn help back on while it is off.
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
    displayTip (control.localPointToGlobal (control.getLocalBounds().getCentre()), tip);
}

juce::String HelpTooltipWindow::getTipFor (juce::Component& c)
{
    if (! tipsAllowedFor (c))
        return {};
    const auto tip = juce::TooltipWindow::getTipFor (c);
    if (tip.isNotEmpty())
        aimAt (c, tip);
    return tip;
}

void HelpTooltipWindow::Auditor::timerCallback()
{
    // Stopping first makes the repeating timer fire once.
    stopTimer();
    if (auto* c = target.getComponent())
    {
        std::printf ("--- help text audit of %s (%dx%d)\n", typeid (*c).name(), c->getWidth(), c->getHeight());
        auditTooltips (*c, 0);
        std::fflush (stdout);
    }
}

void auditTooltips (juce::Component& component, int depth)
{
    for (auto* k : component.getChildren())
    {
        if (! k->isVisible() || k->getWidth() < 4 || k->getHeight() < 4)
            continue;
        auto* client = dynamic_cast<juce::TooltipClient*> (k);
        const bool control = dynamic_cast<juce::Slider*> (k) != nullptr || dynamic_cast<juce::Button*> (k) != nullptr
                             || dynamic_cast<juce::ComboBox*> (k) != nullptr || client != nullptr;
        if (control)
        {
            const auto tip = client != nullptr ? client->getTooltip() : juce::String();
            // A slider's inner parts, such as its value box, are not reported for lacking a text;
            // the slider itself still is.
            if (tip.isEmpty() && dynamic_cast<juce::Slider*> (k->getParentComponent()) != nullptr)
                continue;
            const auto* button = dynamic_cast<juce::Button*> (k);
            std::printf ("%s%-28s %4d,%4d  %dx%d  [%s]  %s\n", juce::String::repeatedString ("  ", depth).toRawUTF8(),
                         typeid (*k).name(), k->getX(), k->getY(), k->getWidth(), k->getHeight(),
                         button != nullptr ? button->getButtonText().toRawUTF8() : "",
                         tip.isEmpty() ? "NO HELP TEXT" : tip.toRawUTF8());
        }
        auditTooltips (*k, depth + 1);
    }
}

void keepOffTheKeyboard (juce::Button& button)
{
    // Both calls are needed: a button that only declines the focus can still, when clicked, send
    // it to another component, such as a parent.
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
}

void noKeysOnButtons (juce::Component& root)
{
    // Covers the children present at the time of the call and not `root` itself, so call it once
    // the buttons have been added.
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            keepOffTheKeyboard (*button);
        noKeysOnButtons (*child);
    }
}

void HoldTracker::mouseDown (const juce::MouseEvent& e)
{
    // The component the press landed on, even when this listener is attached to one of its
    // parents. The safe pointer turns null if that component is deleted during the press.
    held = e.originalComponent;
}

void HoldTracker::mouseUp (const juce::MouseEvent&)
{
    held = nullptr;
}
} // namespace family
