#include "formats/lv2/Lv2Keyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace lv2
{
namespace
{
int passOver (Display*, XErrorEvent*) { return 0; }

// The host may destroy its windows whenever it likes: a request about one that has gone is
// passed over here rather than reaching the host's own handler, which may end the process.
class ErrorsPassedOver
{
public:
    explicit ErrorsPassedOver (Display* d) : display (d), previous (XSetErrorHandler (passOver)) {}
    ~ErrorsPassedOver()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
    }
    ErrorsPassedOver (const ErrorsPassedOver&) = delete;
    ErrorsPassedOver& operator= (const ErrorsPassedOver&) = delete;

private:
    Display* display;
    XErrorHandler previous;
};

// The windows that hold `window`, innermost first, up to the one just below the root.
std::vector<Window> windowsAround (Display* display, Window window)
{
    std::vector<Window> around;
    for (Window w = window; w != 0;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == root)
            break;
        around.push_back (parent);
        w = parent;
    }
    return around;
}

bool isAmong (Window w, const std::vector<Window>& windows)
{
    return std::find (windows.begin(), windows.end(), w) != windows.end();
}

// The host's own top-level window around `around`: the one the window manager looks after, or
// without one the outermost.
Window hostTopLevel (Display* display, const std::vector<Window>& around)
{
    const Atom wmState = XInternAtom (display, "WM_STATE", True);
    for (const Window w : around)
    {
        if (wmState == None)
            break;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty (display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &left, &data)
                == Success
            && type != None;
        if (data != nullptr)
            XFree (data);
        if (found)
            return w;
    }
    return around.empty() ? 0 : around.back();
}
} // namespace

struct KeyboardLoan::Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    Display* display;
};

KeyboardLoan::KeyboardLoan (juce::Component& windowToServe) : window (windowToServe), x (std::make_unique<Connection>())
{
    if (x->display != nullptr)
        keepClicksFromTakingTheKeyboard();
}

// The framework asks for the focus on every click in the window, with the window's user time.
// Hosts that let it through take it straight back (a GTK host's toolkit does), and the framework,
// having lost the focus, takes the window for one in the background: its open menu then closes
// at the next pointer event, so a quick click on an item (the pointer's move and the press in
// one go) chose nothing. With the oldest user time there is, those requests go unheard, as they
// already do in hosts whose toolkit leaves an old time on the window; the window takes the
// keyboard only for a text box (borrow()), with a time of its own.
void KeyboardLoan::keepClicksFromTakingTheKeyboard()
{
    const long oldest = 1;
    const ErrorsPassedOver trap (x->display);
    XChangeProperty (x->display, (Window) window.getWindowHandle(),
                     XInternAtom (x->display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&oldest), 1);
}

KeyboardLoan::~KeyboardLoan()
{
    if (lent)
        giveBack();
}

juce::TextEditor* KeyboardLoan::openTextBox() const
{
    const std::function<juce::TextEditor*(juce::Component&)> find = [&find] (juce::Component& c) -> juce::TextEditor*
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* box = dynamic_cast<juce::TextEditor*> (child); box != nullptr && ! box->isReadOnly())
                return box;
            if (auto* box = find (*child))
                return box;
        }
        return nullptr;
    };
    return window.isShowing() ? find (window) : nullptr;
}

bool KeyboardLoan::windowHoldsFocus() const
{
    const auto own = (Window) window.getWindowHandle();
    Window focus = 0;
    int revert = 0;
    const ErrorsPassedOver trap (x->display);
    XGetInputFocus (x->display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return false;
    return focus == own || isAmong (own, windowsAround (x->display, focus));
}

void KeyboardLoan::borrow()
{
    const auto own = (Window) window.getWindowHandle();
    const ErrorsPassedOver trap (x->display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (x->display, &focus, &revert);
    const auto around = windowsAround (x->display, own);
    if (focus == PointerRoot || isAmong (focus, around))
        returnTo = focus;
    else if (! lent)
        returnTo = hostTopLevel (x->display, around);
    // Now rather than at the time the host's toolkit left on the window: the box has just opened
    // on the user's click or choice.
    XSetInputFocus (x->display, own, RevertToParent, CurrentTime);
    lent = true;
    clicksWhenLent = juce::Desktop::getInstance().getMouseButtonClickCounter();
}

void KeyboardLoan::giveBack()
{
    lent = false;
    if (! windowHoldsFocus() || returnTo == 0)
        return;
    const ErrorsPassedOver trap (x->display);
    XSetInputFocus (x->display, returnTo, RevertToParent, CurrentTime);
}

void KeyboardLoan::update()
{
    if (x->display == nullptr)
        return;
    auto* box = openTextBox();
    if (box == nullptr)
    {
        if (lent)
            giveBack();
        return;
    }
    if (! windowHoldsFocus())
    {
        // Taken back by the host while the box is open: it keeps the keyboard until the user
        // clicks in the window again.
        if (lent && juce::Desktop::getInstance().getMouseButtonClickCounter() == clicksWhenLent)
            return;
        borrow();
    }
    else if (! lent)
    {
        // The framework's own request came through: the keyboard still goes back when the box
        // closes, to the host's window around this one.
        const ErrorsPassedOver trap (x->display);
        returnTo = hostTopLevel (x->display, windowsAround (x->display, (Window) window.getWindowHandle()));
        lent = true;
        clicksWhenLent = juce::Desktop::getInstance().getMouseButtonClickCounter();
    }
    if (! box->hasKeyboardFocus (false))
        box->grabKeyboardFocus();
}
} // namespace lv2
