#include "formats/lv2/Lv2Ui.h"

#include "family/ui/ScalingEditor.h"
#include "formats/lv2/Lv2Keyboard.h"
#include "formats/lv2/MessageLoop.h"

#include <cmath>

namespace lv2
{
// While an interface is open the host's interface thread is the framework's message thread,
// and the host's idle calls deliver its messages.
struct HostDrivenEvents
{
    // The framework running, for an interface in a process of its own (a bridge's) too.
    juce::ScopedJuceInitialiser_GUI initialised;
    juce::SharedResourcePointer<HostDrivenLoop> loop;
};

namespace
{
UiSource::PortWrite writerTo (const Ui::Host& host)
{
    return [host] (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* data)
    { host.write (host.controller, port, size, format, data); };
}
} // namespace

Ui::Ui (const PortLayout& layout, Plugin* instance, const Host& hostIn, void* parentWindow)
    : events (std::make_unique<HostDrivenEvents>()),
      source (std::make_unique<UiSource> (layout, instance, hostIn.map, writerTo (hostIn))), host (hostIn),
      content (source->processor().createEditorIfNeeded())
{
    setOpaque (true);
    addAndMakeVisible (*content);
    setSize (content->getWidth(), content->getHeight());
    addToDesktop (0, parentWindow);
    setVisible (true);
    openWindowSide();
    content->addComponentListener (this);
    for (std::size_t i = 0; i < numControls; ++i)
        source->parameter (i).addListener (this);
    fitToEditor();
}

Ui::~Ui()
{
    for (std::size_t i = 0; i < numControls; ++i)
        source->parameter (i).removeListener (this);
    content->removeComponentListener (this);
    closeWindowSide();
    content.reset();
    removeFromDesktop();
}

void Ui::openWindowSide() { keyboard = std::make_unique<KeyboardLoan> (static_cast<juce::Component&> (*this)); }

void Ui::closeWindowSide() { keyboard.reset(); }

LV2UI_Widget Ui::widget() { return reinterpret_cast<LV2UI_Widget> (getWindowHandle()); }

void Ui::portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    if (format != 0 || size != sizeof (float) || buffer == nullptr)
        return;
    source->portEvent (port, *static_cast<const float*> (buffer));
}

int Ui::resizeFromHost (int width, int height)
{
    const juce::ScopedValueSetter<bool> resizing (resizingForHost, true);
    setSize (width, height);
    // The editor keeps its shape: the window takes the size the editor settled on.
    setSize (content->getWidth(), content->getHeight());
    return 0;
}

int Ui::idle()
{
    events->loop->deliverPendingMessages();
    source->idle();
    keyboard->update();
    return 0;
}

// Parameters also change from the ports the host sets, here and on the audio thread: only what
// the user does here goes back to the host.
bool Ui::changeComesFromThisInterface() const
{
    return ! changeComesFromAPort() && juce::MessageManager::existsAndIsCurrentThread();
}

void Ui::parameterValueChanged (int parameterIndex, float)
{
    const auto index = tableIndexOf (parameterIndex);
    if (! index || ! changeComesFromThisInterface())
        return;
    const auto& p = params::table[*index];
    const float value =
        portValueFromRaw (p, source->parameter (*index).convertFrom0to1 (source->parameter (*index).getValue()));
    const auto port = source->ports().controlPort (*index);
    host.write (host.controller, port, sizeof (float), 0, &value);
    source->wroteControl (port, value);
}

void Ui::parameterGestureChanged (int parameterIndex, bool starting)
{
    const auto index = tableIndexOf (parameterIndex);
    if (index && host.touch != nullptr && changeComesFromThisInterface())
        host.touch->touch (host.touch->handle, source->ports().controlPort (*index), starting);
}

std::optional<std::size_t> Ui::tableIndexOf (int parameterIndex) const noexcept
{
    for (std::size_t i = 0; i < numControls; ++i)
        if (source->parameter (i).getParameterIndex() == parameterIndex)
            return i;
    return {};
}

void Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! resizingForHost)
        fitToEditor();
}

void Ui::resized()
{
    if (hostKeptItsSize())
    {
        // The editor stays at the size asked for, in the middle of the larger space the host
        // kept, rather than growing back to it.
        content->setCentrePosition (getLocalBounds().getCentre());
        return;
    }
    content->setBoundsConstrained (getLocalBounds());
}

void Ui::paint (juce::Graphics& g)
{
    // Around the editor, where the host keeps the window larger than it asked for.
    if (auto* shell = dynamic_cast<family::ScalingEditor*> (content.get()))
        g.fillAll (shell->surroundColour());
    else
        g.fillAll (content->findColour (juce::ResizableWindow::backgroundColourId));
}

void Ui::fitToEditor()
{
    const juce::ScopedValueSetter<bool> resizing (resizingForHost, true);
    keepOnScreen();
    // At the shape the window will give it, so that the host is asked for the size it keeps.
    content->setBoundsConstrained ({ 0, 0, content->getWidth(), content->getHeight() });
    asked = { content->getWidth(), content->getHeight() };
    askedAt = juce::Time::getMillisecondCounter();
    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, asked.x, asked.y);
    setSize (asked.x, asked.y);
}

// The host answers a request for a size by sizing the window, within a few of its turns; a
// host that cannot follow (its window keeps its size: a dialog laid out once, a window that
// grows but never shrinks) sizes it back at once. What it sizes later is its own choice, such
// as the user dragging its window's edge, and the editor follows that.
bool Ui::hostKeptItsSize() const
{
    constexpr juce::uint32 answerTime = 1000;
    return ! resizingForHost && juce::Time::getMillisecondCounter() - askedAt < answerTime && getWidth() >= asked.x
        && getHeight() >= asked.y && juce::Point<int> (getWidth(), getHeight()) != asked;
}

// A size larger than the screen puts the host's own buttons around the window out of reach:
// the editor takes the largest size that leaves them room, for this window only.
void Ui::keepOnScreen()
{
    constexpr int hostsFrame = 40, hostsButtons = 200;
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;
    const int roomWidth = display->userArea.getWidth() - hostsFrame;
    const int roomHeight = display->userArea.getHeight() - hostsButtons;
    const int width = content->getWidth(), height = content->getHeight();
    if (width <= roomWidth && height <= roomHeight)
        return;
    const double fit = std::min ((double) roomWidth / width, (double) roomHeight / height);
    const int fittedWidth = std::max (1, (int) std::floor (width * fit));
    content->setSize (fittedWidth, std::max (1, juce::roundToInt ((double) fittedWidth * height / width)));
}
} // namespace lv2
