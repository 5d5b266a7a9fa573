#pragma once

#include "formats/lv2/Lv2UiSource.h"

#include <lv2/ui/ui.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lv2
{
struct HostDrivenEvents;
class KeyboardLoan;

// The plug-in's own editor as an LV2 user interface, inside the host's window and run by the
// host's idle calls. Its meters and picture show the sound from the output ports, or from the
// instance itself where the host offers it and runs it (UiSource); parameters stay in step with
// the host's control ports both ways: a knob the user turns is written to its port, and a port
// the host sets moves the knob.
class Ui : private juce::Component, private juce::ComponentListener, private juce::AudioProcessorParameter::Listener
{
public:
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        const LV2UI_Resize* resize = nullptr; // optional
        const LV2UI_Touch* touch = nullptr;   // optional
        LV2_URID_Map* map = nullptr;          // optional
    };

    // `layout`: the variant the host shows the interface for. `plugin` is the instance when the
    // host offers instance access (its own variant then counts), or null.
    Ui (const PortLayout& layout, Plugin* plugin, const Host& host, void* parentWindow);
    ~Ui() override;

    LV2UI_Widget widget();
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    int resizeFromHost (int width, int height);
    int idle();

    juce::AudioProcessorEditor& editor() noexcept { return *content; }
    const UiSource& dataSource() const noexcept { return *source; }

private:
    void parameterValueChanged (int parameterIndex, float normalised) override;
    void parameterGestureChanged (int parameterIndex, bool starting) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    std::optional<std::size_t> tableIndexOf (int parameterIndex) const noexcept;
    bool changeComesFromThisInterface() const;
    void fitToEditor();

    // The window's side: the keyboard while a text box is open, the size asked of the host.
    void openWindowSide();
    void closeWindowSide();
    bool hostKeptItsSize() const;
    void keepOnScreen();

    std::unique_ptr<HostDrivenEvents> events;
    std::unique_ptr<UiSource> source;
    const Host host;
    std::unique_ptr<juce::AudioProcessorEditor> content;
    std::unique_ptr<KeyboardLoan> keyboard;
    bool resizingForHost = false;
    juce::Point<int> asked;   // the size last asked of the host
    juce::uint32 askedAt = 0; // and when, in milliseconds
};
} // namespace lv2
