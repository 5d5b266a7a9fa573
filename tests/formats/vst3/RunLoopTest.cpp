// The built VST3 bundle's windows in a host that runs them from its own loop, as Linux hosts do:
// each view is given a frame that answers Steinberg::Linux::IRunLoop, the plug-in lists its
// descriptors and timers there, and only the host's loop serves them. Several views share one
// loop (a host that has one for the process), and every view still open must keep being served
// while others, and their instances, go.

#include "formats/vst3/Vst3Host.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace Steinberg;
using namespace vst3_host;

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto patience = std::chrono::seconds (5);

// Without a window manager (a bare virtual display) the window-manager properties a window asks
// about do not exist; a host's toolkit passes such errors over, where Xlib's own handler would
// end the process.
int passOverXError (Display*, XErrorEvent*) { return 0; }

// The host's run loop: what the plug-in registers, recorded, and served from the host's thread
// (the test's) the way a host serves it: a descriptor's handler when the descriptor has something
// to read, a timer's when it is due. Like some hosts' loops, it takes one handler per descriptor
// and refuses a descriptor already registered.
class RunLoop : public Linux::IRunLoop
{
public:
    ZU_UNCOUNTED
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        return answer<Linux::IRunLoop> (this, wanted, object);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || handlers.count (fd) != 0)
            return kInvalidArgument;
        handlers[fd] = handler;
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        const auto before = handlers.size();
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->second == handler ? handlers.erase (it) : std::next (it);
        return handlers.size() < before ? kResultTrue : kInvalidArgument;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval interval) override
    {
        if (handler == nullptr || interval == 0)
            return kInvalidArgument;
        timers.push_back ({ handler, milliseconds (interval), Clock::now() + milliseconds (interval) });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (auto& t) { return t.handler == handler; }),
                      timers.end());
        return timers.size() < before ? kResultTrue : kInvalidArgument;
    }

    std::set<Linux::FileDescriptor> descriptors() const
    {
        std::set<Linux::FileDescriptor> fds;
        for (const auto& entry : handlers)
            fds.insert (entry.first);
        return fds;
    }

    std::size_t timerCount() const { return timers.size(); }

    // Serves the loop until `done` says yes, for at most `limit`; says whether it did.
    template <typename Condition>
    bool serveUntil (Condition done, Clock::duration limit = patience)
    {
        const auto end = Clock::now() + limit;
        while (! done())
        {
            if (Clock::now() > end)
                return false;
            serveOnce (milliseconds (10));
        }
        return true;
    }

    void serveFor (Clock::duration time)
    {
        const auto end = Clock::now() + time;
        serveUntil ([&] { return Clock::now() > end; }, time + std::chrono::seconds (1));
    }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        milliseconds interval;
        Clock::time_point due;
    };

    // A handler may register and unregister others as it runs: each is looked up again before it
    // is called.
    void serveOnce (milliseconds wait)
    {
        std::vector<pollfd> polled;
        for (const auto& entry : handlers)
            polled.push_back ({ entry.first, POLLIN, 0 });
        poll (polled.data(), (nfds_t) polled.size(), (int) wait.count());
        for (const auto& p : polled)
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                if (const auto it = handlers.find (p.fd); it != handlers.end())
                    it->second->onFDIsSet (p.fd);

        const auto now = Clock::now();
        std::vector<Linux::ITimerHandler*> due;
        for (auto& timer : timers)
            if (timer.due <= now)
            {
                due.push_back (timer.handler);
                timer.due = now + timer.interval;
            }
        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(), [&] (auto& t) { return t.handler == handler; }))
                handler->onTimer();
    }

    std::map<Linux::FileDescriptor, Linux::IEventHandler*> handlers;
    std::vector<Timer> timers;
};

// The host's side of a window: the window the view is embedded in, on the host's own display
// connection.
class HostWindow
{
public:
    HostWindow (Display* displayIn, int x, int y) : display (displayIn)
    {
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, 1262, 598, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }
    ~HostWindow()
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    void resize (int width, int height)
    {
        XResizeWindow (display, window, (unsigned) width, (unsigned) height);
        XSync (display, False);
    }

    // What the window shows now, the plug-in's window inside it included.
    std::vector<char> pixels() const
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, window, &attributes);
        XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                   AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        std::vector<char> bytes (image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage (image);
        return bytes;
    }

    // A press and release of the left button at (x, y) in the plug-in's window, as the server
    // would deliver them.
    void click (int x, int y) const
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, window, &root, &parent, &children, &count);
        if (count == 0)
            return;
        const Window target = children[0];
        XFree (children);
        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = root;
            event.xbutton.subwindow = None;
            event.xbutton.time = CurrentTime;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.same_screen = True;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            XSendEvent (display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush (display);
    }

    Window id() const { return window; }

private:
    Display* display;
    Window window;
};

// The frame a view is given: it is resized in its host window, and answers the host's run loop.
class Frame : public IPlugFrame
{
public:
    Frame (RunLoop& loopIn, HostWindow& windowIn) : loop (loopIn), window (windowIn) {}

    ZU_UNCOUNTED
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (FUnknownPrivate::iidEqual (wanted, Linux::IRunLoop::iid))
            return loop.queryInterface (wanted, object);
        return answer<IPlugFrame> (this, wanted, object);
    }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        window.resize (size->getWidth(), size->getHeight());
        return view->onSize (size);
    }

private:
    RunLoop& loop;
    HostWindow& window;
};

// Counts what the controller tells the host: a gesture begun (a control taken with the mouse) and
// a request to read the values again (posted on the plug-in's message loop after a restore).
class CountingHandler : public Vst::IComponentHandler
{
public:
    ZU_UNCOUNTED
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        return answer<Vst::IComponentHandler> (this, wanted, object);
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        ++gestures;
        return kResultOk;
    }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++valueRestarts;
        return kResultOk;
    }

    int gestures = 0, valueRestarts = 0;
};

// The feedback knob, where the window shows it at 100 %.
constexpr int knobX = 255, knobY = 383;

// One instance with its window open, in the host's loop.
class OpenInstance
{
public:
    OpenInstance (Display* display, RunLoop& loopIn, int x, int y)
        : loop (loopIn), window (display, x, y), frame (loop, window)
    {
        if (! bundle.ready() || bundle.controller->setComponentHandler (&handler) != kResultOk)
            return;
        view = bundle.controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr || view->setFrame (&frame) != kResultOk
            || view->attached (reinterpret_cast<void*> (window.id()), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return;
        open = true;
    }

    // The window closed as a host closes it: its queued work run first, then removed and let go.
    ~OpenInstance()
    {
        if (view == nullptr)
            return;
        if (open)
        {
            loop.serveFor (milliseconds (100));
            view->removed();
        }
        view->setFrame (nullptr);
        view->release();
    }

    bool isOpen() const { return open; }

    // Whether the window draws: every control the host may set is moved far from where it was,
    // and the window must show something other than it did.
    ::testing::AssertionResult draws()
    {
        loop.serveFor (milliseconds (300));
        const auto before = window.pixels();
        for (int32 i = 0; i < bundle.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (bundle.controller->getParameterInfo (i, info) != kResultOk
                || (info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsBypass)) != 0)
                continue;
            const auto value = bundle.controller->getParamNormalized (info.id);
            bundle.controller->setParamNormalized (info.id, value < 0.5 ? 1.0 : 0.0);
        }
        if (loop.serveUntil ([&] { return window.pixels() != before; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window showed the same after its controls moved";
    }

    // Whether the window takes the mouse: a click on a knob begins a gesture.
    ::testing::AssertionResult takesTheMouse()
    {
        const int before = handler.gestures;
        window.click (knobX, knobY);
        if (loop.serveUntil ([&] { return handler.gestures > before; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a click on the feedback knob began no gesture";
    }

    // Whether the plug-in's message loop runs: a restore posts the request to read the values.
    ::testing::AssertionResult deliversMessages()
    {
        Stream state;
        if (bundle.component->getState (&state) != kResultOk)
            return ::testing::AssertionFailure() << "no state to restore";
        const int before = handler.valueRestarts;
        bundle.controller->setComponentState (&state);
        if (loop.serveUntil ([&] { return handler.valueRestarts > before; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the request posted by a restore never came";
    }

private:
    RunLoop& loop;
    // Before the bundle: its controller lets go of the handler as the bundle closes.
    CountingHandler handler;
    HostWindow window;
    Frame frame;
    LoadedBundle bundle { juce::File (ZU_BUNDLE_PATH) };
    IPlugView* view = nullptr;
    bool open = false;
};

class Vst3RunLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XSetErrorHandler (passOverXError);
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display";
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::unique_ptr<OpenInstance> openInstance (int index)
    {
        // Side by side, so that no window hides another.
        auto instance = std::make_unique<OpenInstance> (display, loop, (index % 2) * 1100, (index / 2) * 650);
        if (instance->isOpen())
            loop.serveFor (milliseconds (300));
        return instance;
    }

    Display* display = nullptr;
    RunLoop loop;
};
} // namespace

// The case a user met: two windows open, the second closed and its instance removed. The first
// must still draw, take the mouse and run its messages, from the host's loop alone.
TEST_F (Vst3RunLoop, ARemainingWindowIsStillServedAfterAnotherOnTheSameLoopGoes)
{
    auto first = openInstance (0);
    ASSERT_TRUE (first->isOpen());
    const auto listed = loop.descriptors();
    ASSERT_FALSE (listed.empty()) << "the plug-in listed no descriptor in the host's loop";
    EXPECT_TRUE (first->draws());
    EXPECT_TRUE (first->takesTheMouse());

    auto second = openInstance (1);
    ASSERT_TRUE (second->isOpen());
    EXPECT_TRUE (second->draws());
    second.reset();

    EXPECT_EQ (loop.descriptors(), listed) << "the host's loop no longer serves what the first window listed";
    EXPECT_TRUE (first->draws());
    EXPECT_TRUE (first->takesTheMouse());
    EXPECT_TRUE (first->deliversMessages());

    first.reset();
    EXPECT_TRUE (loop.descriptors().empty()) << "descriptors left in the host's loop with no window open";
    EXPECT_EQ (loop.timerCount(), 0u) << "timers left in the host's loop with no window open";
}

// Three windows on one loop, closed with their instances in every order: after each, every window
// still open is still served.
TEST_F (Vst3RunLoop, EveryRemainingWindowIsServedWhateverTheOrderTheOthersGo)
{
    std::array<int, 3> order { 0, 1, 2 };
    do
    {
        const auto name = ::testing::PrintToString (order);
        std::array<std::unique_ptr<OpenInstance>, 3> instances;
        for (int i = 0; i < 3; ++i)
        {
            instances[(std::size_t) i] = openInstance (i);
            ASSERT_TRUE (instances[(std::size_t) i]->isOpen()) << name << ": window " << i;
        }
        const auto listed = loop.descriptors();

        for (std::size_t step = 0; step < order.size(); ++step)
        {
            instances[(std::size_t) order[step]].reset();
            for (std::size_t i = 0; i < instances.size(); ++i)
            {
                if (instances[i] == nullptr)
                    continue;
                SCOPED_TRACE (name + ": window " + std::to_string (i) + " after " + std::to_string (step + 1)
                              + " closed");
                EXPECT_EQ (loop.descriptors(), listed);
                EXPECT_TRUE (instances[i]->deliversMessages());
                EXPECT_TRUE (instances[i]->draws());
            }
        }
        EXPECT_TRUE (loop.descriptors().empty()) << name;
    } while (std::next_permutation (order.begin(), order.end()));
}
