#include "formats/lv2/Lv2Ui.h"

#include "formats/lv2/MessageLoop.h"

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
    content.reset();
    removeFromDesktop();
}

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

void Ui::resized() { content->setBoundsConstrained (getLocalBounds()); }

void Ui::fitToEditor()
{
    const juce::ScopedValueSetter<bool> resizing (resizingForHost, true);
    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, content->getWidth(), content->getHeight());
    setSize (content->getWidth(), content->getHeight());
}
} // namespace lv2
