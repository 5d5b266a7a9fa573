#pragma once

// The host's side of an embedded LV2 editor on the virtual display: a connection and the window
// the editor is put in, as a host makes them.
#include <X11/Xlib.h>

namespace host_window
{
// Bare Xvfb lacks a window manager's atoms; hosts install a handler that passes over such errors.
inline int passOverXError (Display*, XErrorEvent*) { return 0; }

// Null where there is no display (the tests run under xvfb-run).
inline Display* openDisplay()
{
    XSetErrorHandler (passOverXError);
    return XOpenDisplay (nullptr);
}

inline Window openParent (Display* display)
{
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);
    return parent;
}

inline void close (Display* display, Window parent)
{
    if (display == nullptr)
        return;
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
} // namespace host_window
