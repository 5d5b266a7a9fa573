#include "formats/lv2/Lv2Ui.h"

#include "formats/lv2/Lv2Keyboard.h"
#include "formats/lv2/MessageLoop.h"

namespace lv2
{
// While an interface is open the host's interface thread is the framework's message thread,
// and the host's idle calls deliver its messages.
struct HostDrivenEvents
{
    juce::SharedResourcePointer<HostDrivenLoop> loop;
};

Ui::Ui (Plugin& instance, const Host& hostIn, void* parentWindow)
    : events (std::make_unique<HostDrivenEvents>()), plugin (instance), host (hostIn),
      content (plugin.processor().createEditorIfNeeded())
{
    setOpaque (true);
    addAndMakeVisible (*content);
    setSize (content->getWidth(), content->getHeight());
    addToDesktop (0, parentWindow);
    setVisible (true);
    openWindowSide();
    content->addComponentListener (this);
    for (std::size_t i = 0; i < numControls; ++i)
        plugin.parameter (i).addListener (this);
    fitToEditor();
}

Ui::~Ui()
{
    for (std::size_t i = 0; i < numControls; ++i)
        plugin.parameter (i).removeListener (this);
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
    if (format != 0 || size != sizeof (float) || buffer == nullptr || ! isControl (port))
        return;
    plugin.setFromPort (lv2::tableIndexOf (port), *static_cast<const float*> (buffer));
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
        portValueFromRaw (p, plugin.parameter (*index).convertFrom0to1 (plugin.parameter (*index).getValue()));
    host.write (host.controller, controlPort (*index), sizeof (float), 0, &value);
}

void Ui::parameterGestureChanged (int parameterIndex, bool starting)
{
    const auto index = tableIndexOf (parameterIndex);
    if (index && host.touch != nullptr && changeComesFromThisInterface())
        host.touch->touch (host.touch->handle, controlPort (*index), starting);
}

std::optional<std::size_t> Ui::tableIndexOf (int parameterIndex) const noexcept
{
    for (std::size_t i = 0; i < numControls; ++i)
        if (plugin.parameter (i).getParameterIndex() == parameterIndex)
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
