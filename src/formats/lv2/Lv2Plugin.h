#pragma once

#include "PluginProcessor.h"
#include "formats/lv2/Lv2MeterMode.h"
#include "formats/lv2/Lv2Outputs.h"
#include "formats/lv2/Lv2Ports.h"
#include "formats/lv2/TransportPlayHead.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

namespace lv2
{
struct FrameworkRunning;

// The data of the host's feature with this URI, or null.
const void* featureData (const LV2_Feature* const* features, const char* featureUri) noexcept;

// Whether the parameter change being announced on this thread comes from a host's port, so
// that nothing sends it back to the host.
bool changeComesFromAPort() noexcept;

// The echo's processor as the LV2 build makes it, for an instance or for an interface that runs
// without one: as many channels in and out as the variant has (the mono variant runs it in the
// mono layout, as a VST3 host does on a mono track), and the user's presets also written as LV2
// preset bundles.
std::unique_ptr<EchoAudioProcessor> makeProcessor (const PortLayout& layout);

// Gives a parameter the value of its port (the raw value, or the opposite for "enabled"), as a
// change from a port; true when the parameter moved.
bool setFromPortValue (juce::RangedAudioParameter& parameter, std::size_t tableIndex, float portValue) noexcept;

class ChangeFromAPort
{
public:
    ChangeFromAPort() noexcept;
    ~ChangeFromAPort();
    ChangeFromAPort (const ChangeFromAPort&) = delete;
    ChangeFromAPort& operator= (const ChangeFromAPort&) = delete;

private:
    bool outer;
};

// One LV2 instance of the echo: the processor, fed from the host's control ports and transport.
// A control port's value reaches its parameter when the host changes it, so a state restored
// from a session (or a project saved before the ports existed) keeps its values until the host
// sets a port to something new.
class Plugin
{
public:
    // Null when the host lacks a feature the plug-in needs.
    static std::unique_ptr<Plugin> create (const PortLayout& layout, double sampleRate,
                                           const LV2_Feature* const* features);
    ~Plugin();

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void deactivate() noexcept;
    void run (std::uint32_t frames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    EchoAudioProcessor& processor() noexcept { return *echo; }
    const PortLayout& ports() const noexcept { return layout; }
    // Gives a parameter the value of its port (the raw value, or the opposite for "enabled");
    // true when it moved.
    bool setFromPort (std::size_t tableIndex, float portValue) noexcept;

    // The parameter behind a control port, in table order.
    juce::RangedAudioParameter& parameter (std::size_t tableIndex) const noexcept { return *parameters[tableIndex]; }

    // How many times the host has run this instance (modulo 2^32): whether this is the instance
    // that plays, or one the host keeps beside those that do.
    std::uint32_t runCount() const noexcept { return runs.load (std::memory_order_relaxed); }
    // An interface that reads the meter taps itself; the output ports then leave them alone.
    void setTapsReadDirectly (bool direct) noexcept { tapsReadDirectly.store (direct, std::memory_order_relaxed); }
    // How many times a control port the host changed has moved its parameter in a run (modulo
    // 2^32): hosts that load a preset into the instance need not pass the ports on to the interface.
    std::uint32_t portMoveCount() const noexcept { return portMoves.load (std::memory_order_relaxed); }

private:
    Plugin (const PortLayout& layout, double sampleRate, int maximumBlock, const LV2_URID_Map& map);

    void prepare();
    void applyChangedControls() noexcept;
    void processSpan (std::uint32_t offset, std::uint32_t frames) noexcept;

    const PortLayout& layout;
    std::unique_ptr<FrameworkRunning> framework;
    std::unique_ptr<EchoAudioProcessor> echo;
    std::array<juce::RangedAudioParameter*, numControls> parameters {};
    std::array<const float*, numControls> controls {};
    // What each port held when it was last applied: a port changes its parameter only when the
    // host moves it.
    std::array<float, numControls> appliedPortValues {};
    std::array<const float*, maxChannels> inputs {};
    std::array<float*, maxChannels> outputs {};
    const LV2_Atom_Sequence* events = nullptr;
    OutputPorts outputPorts;
    MeterModeUrids meterMode;
    std::atomic<std::uint32_t> runs { 0 };
    std::atomic<std::uint32_t> portMoves { 0 };
    std::atomic<bool> tapsReadDirectly { false };

    const double sampleRate;
    const int maximumBlock;
    bool prepared = false;
    TransportPlayHead transport;
    juce::AudioBuffer<float> span;
    // Where the span's channels start, kept from call to call (see processSpan).
    std::array<float*, maxChannels> spanChannels {};
    LV2_URID stateKeyUrid = 0;
    LV2_URID stringType = 0;
};
} // namespace lv2
