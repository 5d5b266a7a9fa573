// The plug-in's editor as an LV2 user interface, opened through the LV2 entry points the way a
// host opens it (on a virtual display): in the host's window, in step with the control ports.
#include "formats/lv2/Lv2Ui.h"
#include "Presets.h"
#include "editor/PluginEditor.h"
#include "family/ui/ScalingEditor.h"
#include "formats/lv2/UridMap.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// After gtest: the X11 headers define None and Bool.
#include "formats/lv2/HostWindow.h"

#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
// The host's side: a URID map, the control ports' values, and what the interface wrote.
struct FakeHost
{
    UridMap map;
    std::vector<float> ports = std::vector<float> (lv2::numPorts, 0.0f);
    std::vector<std::pair<std::uint32_t, float>> writes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    std::vector<std::pair<int, int>> resizeRequests;

    static void write (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                       const void* buffer)
    {
        if (format == 0 && size == sizeof (float))
            static_cast<FakeHost*> (c)->writes.emplace_back (port, *static_cast<const float*> (buffer));
    }
    static void touch (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed)
    {
        static_cast<FakeHost*> (h)->touches.emplace_back (port, grabbed);
    }
    static int resize (LV2UI_Feature_Handle h, int width, int height)
    {
        static_cast<FakeHost*> (h)->resizeRequests.emplace_back (width, height);
        return 0;
    }
};

std::uint32_t portOf (const char* id)
{
    for (std::size_t i = 0; i < params::table.size(); ++i)
        if (std::string_view (params::table[i].id) == id)
            return lv2::controlPort (i);
    throw std::runtime_error (id);
}

EchoAudioProcessorEditor* findContent (juce::Component& c)
{
    if (auto* editor = dynamic_cast<EchoAudioProcessorEditor*> (&c))
        return editor;
    for (auto* child : c.getChildren())
        if (auto* editor = findContent (*child))
            return editor;
    return nullptr;
}

class Lv2Ui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = host_window::openDisplay();
        ASSERT_NE (display, nullptr) << "needs an X display (the test runs under xvfb-run)";
        parent = host_window::openParent (display);

        maxBlock = 512;
        options[0] = {
            LV2_OPTIONS_INSTANCE,     0,        host.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
            host.map (LV2_ATOM__Int), &maxBlock
        };
        const LV2_Feature mapFeature { LV2_URID__map, &host.map.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* dspFeatures[] { &mapFeature, &optionsFeature, nullptr };
        plugin = dsp->instantiate (dsp, 48000.0, "", dspFeatures);
        ASSERT_NE (plugin, nullptr);
        for (std::size_t i = 0; i < params::table.size(); ++i)
        {
            const auto p = lv2::controlPort (i);
            host.ports[p] = lv2::defaultPortValue (params::table[i]);
            dsp->connect_port (plugin, p, &host.ports[p]);
        }
        for (std::uint32_t c = 0; c < 4; ++c)
            dsp->connect_port (plugin, c, audio[c].data());
        dsp->activate (plugin);

        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature touchFeature { LV2_UI__touch, &touch };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* uiFeatures[] { &mapFeature,   &parentFeature, &instanceFeature, &resizeFeature,
                                          &touchFeature, &idleFeature,   nullptr };
        ui = gui->instantiate (gui, ZU_LV2_URI, "", FakeHost::write, &host, &widget, uiFeatures);
        ASSERT_NE (ui, nullptr);
        content = findContent (static_cast<lv2::Ui*> (ui)->editor());
        ASSERT_NE (content, nullptr);
        // Open once the editor has asked the host for its size and its window is on the screen.
        ASSERT_TRUE (idleUntil ([this] { return ! host.resizeRequests.empty() && isViewable (widget); }));
    }

    void TearDown() override
    {
        if (ui != nullptr)
            gui->cleanup (ui);
        if (plugin != nullptr)
            dsp->cleanup (plugin);
        host_window::close (display, parent);
    }

    // The host's idle calls, every 10 ms, until `done` says yes or five seconds have passed: the
    // editor's attachments and timers run in them. Says whether it came to pass.
    template <typename Condition>
    bool idleUntil (Condition done)
    {
        const auto* idleInterface =
            static_cast<const LV2UI_Idle_Interface*> (gui->extension_data (LV2_UI__idleInterface));
        for (int i = 0; i < 500 && ! done(); ++i)
        {
            if (hostBetweenIdles)
                hostBetweenIdles();
            idleInterface->idle (ui);
            juce::Thread::sleep (10);
        }
        return done();
    }

    bool isViewable (LV2UI_Widget w) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, (Window) reinterpret_cast<std::uintptr_t> (w), &attributes) != 0
            && attributes.map_state == IsViewable;
    }

    void hostSets (const char* id, float portValue)
    {
        host.ports[portOf (id)] = portValue;
        gui->port_event (ui, portOf (id), sizeof (float), 0, &host.ports[portOf (id)]);
    }

    const LV2_Descriptor* dsp = lv2_descriptor (0);
    const LV2UI_Descriptor* gui = lv2ui_descriptor (0);
    FakeHost host;
    // Features the interface keeps: they live as long as it does.
    LV2UI_Resize resize { &host, FakeHost::resize };
    LV2UI_Touch touch { &host, FakeHost::touch };
    std::int32_t maxBlock = 0;
    LV2_Options_Option options[2] {};
    std::vector<float> audio[4] { std::vector<float> (512), std::vector<float> (512), std::vector<float> (512),
                                  std::vector<float> (512) };
    Display* display = nullptr;
    Window parent = 0;
    LV2_Handle plugin = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    EchoAudioProcessorEditor* content = nullptr;
    std::function<void()> hostBetweenIdles; // what the host does in its own turns
};
} // namespace

TEST_F (Lv2Ui, OpensInsideTheHostsWindowAtTheEditorsSize)
{
    ASSERT_NE (widget, nullptr);
    Window root = 0, windowParent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree (display, (Window) reinterpret_cast<std::uintptr_t> (widget), &root, &windowParent, &children, &count);
    if (children != nullptr)
        XFree (children);
    EXPECT_EQ (windowParent, parent);

    auto& editor = static_cast<lv2::Ui*> (ui)->editor();
    ASSERT_FALSE (host.resizeRequests.empty());
    EXPECT_EQ (host.resizeRequests.back(), std::make_pair (editor.getWidth(), editor.getHeight()));
    EXPECT_GT (editor.getWidth(), 700);

    // A host that makes the window taller gets the editor scaled at its own shape.
    const double shape = (double) editor.getWidth() / editor.getHeight();
    const auto* hostResize = static_cast<const LV2UI_Resize*> (gui->extension_data (LV2_UI__resize));
    hostResize->ui_resize (ui, editor.getWidth() * 3 / 2, editor.getHeight() * 3 / 2);
    EXPECT_TRUE (idleUntil ([&] { return editor.getHeight() > 800; }));
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), shape, 0.01);
}

TEST_F (Lv2Ui, KnobsFollowThePortsTheHostSets)
{
    hostSets (ids::time, 800.0f);
    hostSets (ids::stereo, 2.0f);
    EXPECT_TRUE (idleUntil (
        [this] { return content->knob (ids::time).getValue() == 800.0 && content->stereoSwitch.selected == 2; }));
    EXPECT_TRUE (host.writes.empty()) << "a value the host set went back to it";

    // Automation: the host moves a port while the plug-in runs on the host's audio thread.
    host.ports[portOf (ids::feedback)] = 77.0f;
    std::thread audioThread ([this] { dsp->run (plugin, 256); });
    audioThread.join();
    EXPECT_TRUE (idleUntil ([this] { return content->knob (ids::feedback).getValue() == 77.0; }));
    EXPECT_TRUE (host.writes.empty());
}

// As Ardour and Qtractor load a preset from their own menus into the instance the editor shows:
// every port set and the instance run; Ardour then passes the ports on to the editor, Qtractor
// does not.
TEST_F (Lv2Ui, ThePresetBarNamesAPresetTheHostLoaded)
{
    auto& bank =
        dynamic_cast<EchoAudioProcessor&> (*static_cast<lv2::Ui*> (ui)->editor().getAudioProcessor()).presetBank;
    for (const bool passedOn : { false, true })
    {
        const auto& preset = presets::table[passedOn ? 3 : 6];
        SCOPED_TRACE (preset.name);
        for (std::size_t i = 0; i < params::table.size(); ++i)
        {
            host.ports[lv2::controlPort (i)] = lv2::portValueFromRaw (params::table[i], preset.values[i]);
            dsp->run (plugin, 64);
            if (passedOn)
                gui->port_event (ui, lv2::controlPort (i), sizeof (float), 0, &host.ports[lv2::controlPort (i)]);
        }
        EXPECT_TRUE (idleUntil ([&] { return bank.currentName() == preset.name && ! bank.isEdited(); }))
            << bank.currentName() << (bank.isEdited() ? " *" : "");
    }
    EXPECT_TRUE (host.writes.empty());
}

// A size chosen in the window is asked of the host; a host that cannot follow sizes the window
// back at once, and the editor then stays at the size chosen, in the middle, until the host
// sizes the window on its own later (its user dragging its edge), which the editor follows.
TEST_F (Lv2Ui, AHostThatKeepsItsSizeLeavesTheEditorAtTheSizeChosen)
{
    auto& shell = dynamic_cast<family::ScalingEditor&> (static_cast<lv2::Ui*> (ui)->editor());
    const auto window = (Window) reinterpret_cast<std::uintptr_t> (widget);
    const int kept = shell.getWidth(), keptHeight = shell.getHeight();

    shell.chooseScale (0.7);
    const std::pair<int, int> chosen { shell.getWidth(), shell.getHeight() };
    ASSERT_EQ (host.resizeRequests.back(), chosen);
    // The host answers once the window has the size asked for on the screen.
    ASSERT_TRUE (idleUntil (
        [&]
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, window, &attributes);
            return attributes.width == chosen.first;
        }));
    XResizeWindow (display, window, (unsigned) kept, (unsigned) keptHeight);
    XSync (display, False);
    ASSERT_TRUE (idleUntil ([&] { return shell.getParentComponent()->getWidth() == kept; }));
    EXPECT_EQ (std::make_pair (shell.getWidth(), shell.getHeight()), chosen) << "the editor grew back";
    EXPECT_EQ (shell.getBounds().getCentre(), shell.getParentComponent()->getLocalBounds().getCentre());

    // Later, the host's own choice.
    const auto answered = juce::Time::getMillisecondCounter();
    idleUntil ([&] { return juce::Time::getMillisecondCounter() > answered + 1100; });
    XResizeWindow (display, window, (unsigned) (kept * 6 / 5), (unsigned) (keptHeight * 6 / 5));
    XSync (display, False);
    EXPECT_TRUE (idleUntil ([&] { return std::abs (shell.getWidth() - kept * 6 / 5) <= 1; })) << shell.getWidth();
    EXPECT_EQ (host.resizeRequests.back(), std::make_pair (shell.getWidth(), shell.getHeight()));
    shell.chooseScale (1.0); // for the next editor, which opens at the size chosen last
}

// A size larger than the screen leaves the host's buttons room: the editor takes the largest that
// fits, and asks the host for that.
TEST_F (Lv2Ui, ASizeLargerThanTheScreenIsKeptOnIt)
{
    auto& shell = dynamic_cast<family::ScalingEditor&> (static_cast<lv2::Ui*> (ui)->editor());
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    shell.chooseScale (2.5);
    ASSERT_GT (shell.getDesignWidth() * 5 / 2, screen.getWidth()) << "the test's screen holds the largest size";
    EXPECT_LE (shell.getWidth(), screen.getWidth() - 40);
    EXPECT_LE (shell.getHeight(), screen.getHeight() - 200);
    EXPECT_GT (shell.getWidth(), screen.getWidth() * 9 / 10 - 40);
    EXPECT_NEAR ((double) shell.getWidth() / shell.getHeight(),
                 (double) shell.getDesignWidth() / shell.getDesignHeight(), 0.01);
    EXPECT_EQ (host.resizeRequests.back(), std::make_pair (shell.getWidth(), shell.getHeight()));
    shell.chooseScale (1.0);
}

namespace
{
juce::MouseEvent leftButtonAt (juce::Component& component, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downAt, now, 1, false);
}
} // namespace

TEST_F (Lv2Ui, TurningAKnobWritesItsPortBetweenTouches)
{
    auto& knob = content->knob (ids::mix);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (leftButtonAt (knob, centre, centre));
    knob.mouseDrag (leftButtonAt (knob, centre.translated (0.0f, -40.0f), centre));
    knob.mouseUp (leftButtonAt (knob, centre.translated (0.0f, -40.0f), centre));

    ASSERT_FALSE (host.writes.empty());
    EXPECT_EQ (host.writes.back(), std::make_pair (portOf (ids::mix), (float) knob.getValue()));
    EXPECT_GT (knob.getValue(), 30.0);
    const std::vector<std::pair<std::uint32_t, bool>> gesture { { portOf (ids::mix), true },
                                                                { portOf (ids::mix), false } };
    EXPECT_EQ (host.touches, gesture);

    host.writes.clear();
    knob.setValue (64.0, juce::sendNotificationSync);
    ASSERT_EQ (host.writes.size(), 1u);
    EXPECT_EQ (host.writes[0], std::make_pair (portOf (ids::mix), 64.0f));

    // The bypass goes to the host's enabled port, which says the opposite.
    host.writes.clear();
    static_cast<lv2::Ui*> (ui)->editor().getAudioProcessor()->getBypassParameter()->setValueNotifyingHost (1.0f);
    ASSERT_EQ (host.writes.size(), 1u);
    EXPECT_EQ (host.writes[0], std::make_pair (portOf (ids::bypass), 0.0f));
}

namespace
{
// Input as the user gives it, through the display server: the pointer moved and clicked in one
// go, and keys to whichever window has the focus.
void clickAt (Display* display, juce::Point<int> screen)
{
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

enum class KeysGo
{
    toTheFocus,     // typed: where the server sends them
    sentToTheWindow // forwarded by a host, as some embedding toolkits do
};

void typeKeys (Display* display, Window widget, KeysGo how, std::initializer_list<KeySym> keys)
{
    for (const KeySym key : keys)
    {
        const auto code = XKeysymToKeycode (display, key);
        if (how == KeysGo::toTheFocus)
        {
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
            continue;
        }
        for (const int type : { KeyPress, KeyRelease })
        {
            XKeyEvent event {};
            event.type = type;
            event.display = display;
            event.window = widget;
            event.root = DefaultRootWindow (display);
            event.time = CurrentTime;
            event.keycode = code;
            event.same_screen = True;
            XSendEvent (display, widget, False, NoEventMask, reinterpret_cast<XEvent*> (&event));
        }
    }
    XFlush (display);
}

Window focusOf (Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    return focus;
}

juce::Label* textBoxOf (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

class Lv2UiKeyboard : public Lv2Ui
{
protected:
    // The host has the keyboard, given to its window after the plug-in's opened; its toolkit
    // left on the plug-in's window a time stamp from before (as a Qt host does), so a request for
    // the focus with that time goes unheard.
    void hostHasTheKeyboard()
    {
        const long stale = 1;
        XChangeProperty (display, widgetWindow(), XInternAtom (display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&stale), 1);
        XSetInputFocus (display, parent, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    // The host has the keyboard and takes it back from the plug-in's window whenever it finds it
    // there (as a GTK host's toolkit does after a click lets the window have it).
    void hostTakesTheKeyboardBack()
    {
        XSetInputFocus (display, parent, RevertToParent, CurrentTime);
        XSync (display, False);
        hostBetweenIdles = [this]
        {
            if (focusOf (display) == widgetWindow())
                XSetInputFocus (display, parent, RevertToParent, CurrentTime);
        };
    }

    Window widgetWindow() const { return (Window) reinterpret_cast<std::uintptr_t> (widget); }

    bool keyboardBackWithTheHost()
    {
        return idleUntil ([this] { return focusOf (display) == parent; });
    }
};

TEST_F (Lv2UiKeyboard, AValueBoxTakesTheKeysWhileItIsOpenAndGivesThemBack)
{
    struct Typing
    {
        const char* name;
        KeysGo how;
        KeySym tens, units;
        double value;
    };
    for (const auto& typing : { Typing { "typed", KeysGo::toTheFocus, XK_5, XK_0, 50.0 },
                                Typing { "forwarded", KeysGo::sentToTheWindow, XK_6, XK_2, 62.0 } })
    {
        SCOPED_TRACE (typing.name);
        hostHasTheKeyboard();
        auto& knob = content->knob (ids::feedback);
        auto* box = textBoxOf (knob);
        ASSERT_NE (box, nullptr);
        clickAt (display, box->getScreenBounds().getCentre());
        ASSERT_TRUE (idleUntil ([box] { return box->isBeingEdited(); }));

        typeKeys (display, widgetWindow(), typing.how, { typing.tens, typing.units, XK_Return });
        EXPECT_TRUE (idleUntil ([&] { return knob.getValue() == typing.value; })) << "the value is " << knob.getValue();
        EXPECT_FALSE (box->isBeingEdited());
        EXPECT_TRUE (keyboardBackWithTheHost()) << "the plug-in kept the keyboard";
    }
}

TEST_F (Lv2UiKeyboard, ThePresetNameBoxTakesTheKeysAndGivesThemBack)
{
    hostHasTheKeyboard();
    auto* shell = dynamic_cast<family::ScalingEditor*> (&static_cast<lv2::Ui*> (ui)->editor());
    ASSERT_NE (shell, nullptr);
    ASSERT_NE (shell->getStrip(), nullptr);
    auto& bar = *shell->getStrip()->presetBar;
    bar.startSaving();
    ASSERT_TRUE (idleUntil ([this] { return focusOf (display) == widgetWindow(); }));

    typeKeys (display, widgetWindow(), KeysGo::toTheFocus, { XK_k, XK_e, XK_y, XK_s, XK_Return });
    EXPECT_TRUE (idleUntil ([&] { return bar.mode() == family::PresetBar::Mode::browsing; }));
    const auto saved = bar.bank.userPresets();
    EXPECT_TRUE (std::any_of (saved.begin(), saved.end(), [] (const auto& p) { return p.name == "keys"; }));
    EXPECT_TRUE (keyboardBackWithTheHost());
}

namespace
{
// The open menu among the window's components: a component of its own, inside the window.
juce::Component* openMenuIn (juce::Component& window, const juce::Component& editor)
{
    for (auto* child : window.getChildren())
        if (child != &editor && child->isShowing() && child->getNumChildComponents() > 0)
            return child;
    return nullptr;
}
} // namespace

// A click on a menu item as a quick hand gives it: the press with no hover before it, the pointer
// moved there in the same instant or a while before; the menu opened by a
// click, in hosts that keep the keyboard and in hosts that take it back.
TEST_F (Lv2UiKeyboard, AQuickClickChoosesAnItemOfTheBarsMenu)
{
    auto& editor = static_cast<lv2::Ui*> (ui)->editor();
    auto& window = *editor.getParentComponent();
    auto& bar = *dynamic_cast<family::ScalingEditor&> (editor).getStrip()->presetBar;
    for (const bool hostTakesItBack : { true, false })
    {
        for (const bool hoveredFirst : { false, true })
        {
            SCOPED_TRACE (juce::String (hostTakesItBack ? "host takes the keyboard back" : "host keeps the keyboard")
                          + (hoveredFirst ? ", hovered first" : ", moved and clicked at once"));
            if (hostTakesItBack)
                hostTakesTheKeyboardBack();
            else
                hostHasTheKeyboard();
            clickAt (display, bar.nameBox.getScreenBounds().getCentre());
            juce::Component* menu = nullptr;
            ASSERT_TRUE (idleUntil ([&] { return (menu = openMenuIn (window, editor)) != nullptr; }));
            // The items in order, the last four: save as, rename, delete, default settings.
            const auto target =
                menu->getChildComponent (menu->getNumChildComponents() - 4)->getScreenBounds().getCentre();
            if (hoveredFirst)
            {
                XTestFakeMotionEvent (display, -1, target.x, target.y, CurrentTime);
                XFlush (display);
            }
            // Past the framework's guard against taking the click that opened the menu for a choice.
            const auto opened = juce::Time::getMillisecondCounter();
            idleUntil ([&] { return juce::Time::getMillisecondCounter() > opened + 400; });

            clickAt (display, target);
            EXPECT_TRUE (idleUntil ([&] { return bar.mode() == family::PresetBar::Mode::naming; }))
                << "the menu " << (openMenuIn (window, editor) != nullptr ? "stayed open" : "closed");
            bar.cancel();
            hostBetweenIdles = nullptr;
            EXPECT_TRUE (keyboardBackWithTheHost());
        }
    }
}

// The framework runs here as it runs inside a host that knows nothing of it: started by the
// plug-in's first instance and ended by its last, so no initialiser of the test's own keeps it.
int main (int argc, char** argv)
{
    const auto home = testing_support::makeTemporaryHome ("zu-lv2-ui-home");
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
