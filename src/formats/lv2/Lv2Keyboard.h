#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lv2
{
// The keyboard for a text box in the interface's window, borrowed from the host while the box is
// open and given back when it closes.
//
// Hosts hand their keyboard to an embedded window in different ways or not at all: some forward
// the keys they receive (and only while their own focus sits on the embedding widget), others
// keep them. The framework asks for the focus when a box opens, but with the time stamp the
// host's toolkit left on the window, which the display server ignores once the host's window
// has taken the focus after it; the box then opens and never sees a key, and a value box, which
// holds the window modal while it is open, takes no forwarded key either. So while a box is open
// the window takes the focus itself, and gives it back to the window that had it (one of the
// host's, around this one) when the box closes. A host that takes the focus back while the box
// is open keeps it, until the next click in the window.
class KeyboardLoan
{
public:
    // `window`: the interface's component on the desktop, inside the host's window.
    explicit KeyboardLoan (juce::Component& window);
    ~KeyboardLoan();

    // Takes or gives back the keyboard as a text box opens or closes; called after each batch of
    // the window's events.
    void update();

    bool isLent() const noexcept { return lent; }

private:
    struct Connection;

    void keepClicksFromTakingTheKeyboard();
    juce::TextEditor* openTextBox() const;
    bool windowHoldsFocus() const;
    void borrow();
    void giveBack();

    juce::Component& window;
    std::unique_ptr<Connection> x;
    unsigned long returnTo = 0; // the host's window to give the keyboard back to
    bool lent = false;
    int clicksWhenLent = 0;
};
} // namespace lv2
