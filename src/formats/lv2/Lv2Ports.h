#pragma once

#include "Parameters.h"

#include <array>
#include <cstdint>
#include <string_view>

// The LV2 build's ports: what the Turtle description announces and what the plug-in connects.
// Hosts key saved sessions by the symbols, so the audio symbols and "enabled" are the ones the
// bundle has always had.
namespace lv2
{
#ifndef ZU_LV2_URI
#error "The build defines ZU_LV2_URI, the URI that hosts and saved sessions know the plug-in by."
#endif
inline constexpr const char* uri = ZU_LV2_URI;
inline constexpr const char* uiUri = ZU_LV2_URI ":UI";
// Sessions saved by every released version carry the state under this key.
inline constexpr const char* stateKey = ZU_LV2_URI ":StateString";
// The interface's message on the event input that names the meters' mode (Lv2MeterMode.h).
inline constexpr const char* meterModeUri = ZU_LV2_URI "#meterMode";
inline constexpr const char* truePeakKeyUri = ZU_LV2_URI "#truePeak";

inline constexpr std::uint32_t numControls = (std::uint32_t) params::table.size();
// The controls up to motion, which 1.8.6 had, come before the outputs; those added since follow the
// outputs, so that no index a saved session or a host holds moves.
inline constexpr std::uint32_t numEarlyControls = (std::uint32_t) params::indexOf (ids::motion) + 1;
inline constexpr std::uint32_t numLateControls = numControls - numEarlyControls;
static_assert (numEarlyControls == 14, "the controls before the outputs are those 1.8.6 announced");

// What the sound does, for an interface that cannot read the instance: control outputs after
// every other port, so that no earlier index moves. Each meter port holds the loudest peak (as a
// factor) of the meter window that ended last and the one under way, so an interface that sees
// only the latest value once per refresh of its own misses no peak; the window count moves with
// every window, so that a steady level still reaches the interface as news. Both variants have
// every one of them: on the mono variant the second meter channel's peaks stay at 0.
namespace outputs
{
// Where each output sits, counted from the first output.
inline constexpr std::uint32_t inputPeak = 0;  // two, one per meter channel
inline constexpr std::uint32_t outputPeak = 2; // two
inline constexpr std::uint32_t inputClip = 4;  // 1 while a clip is in the windows
inline constexpr std::uint32_t outputClip = 5;
inline constexpr std::uint32_t meterWindow = 6; // counts windows, round at meterWindowCycle
inline constexpr std::uint32_t delay = 7;       // seconds; 0 before the first block
inline constexpr std::uint32_t tempo = 8;       // beats per minute
inline constexpr std::uint32_t hostTempo = 9;   // 1 when the host gives the tempo
inline constexpr std::uint32_t count = 10;
} // namespace outputs

inline constexpr std::uint32_t numOutputs = outputs::count;
inline constexpr int meterWindowCycle = 1024;

// How the Turtle announces each output port, in index order.
struct OutputPort
{
    std::uint32_t offset; // from the variant's first output
    const char* symbol;
    const char* name;
    float minimum, maximum;
    const char* unit; // a units: name, or null
    bool toggled, integer;
};

inline constexpr std::array<OutputPort, numOutputs> outputPorts { {
    { outputs::inputPeak, "in_peak_1", "Input peak 1", 0.0f, 2.0f, nullptr, false, false },
    { outputs::inputPeak + 1, "in_peak_2", "Input peak 2", 0.0f, 2.0f, nullptr, false, false },
    { outputs::outputPeak, "out_peak_1", "Output peak 1", 0.0f, 2.0f, nullptr, false, false },
    { outputs::outputPeak + 1, "out_peak_2", "Output peak 2", 0.0f, 2.0f, nullptr, false, false },
    { outputs::inputClip, "in_clip", "Input clip", 0.0f, 1.0f, nullptr, true, false },
    { outputs::outputClip, "out_clip", "Output clip", 0.0f, 1.0f, nullptr, true, false },
    { outputs::meterWindow, "meter_window", "Meter window", 0.0f, (float) (meterWindowCycle - 1), nullptr, false,
      true },
    { outputs::delay, "delay_time", "Delay time", 0.0f, 6.0f, "units:s", false, false },
    { outputs::tempo, "tempo", "Tempo", 0.0f, 999.0f, "units:bpm", false, false },
    { outputs::hostTempo, "host_tempo", "Host gives tempo", 0.0f, 1.0f, nullptr, true, false },
} };

// The ports of one variant of the plug-in: as many audio inputs as outputs, the transport, one
// control per parameter in the table's order up to motion, the outputs, then the later controls.
// The variants differ only in their channels, so every control and output has the same symbol in
// both and a preset or state fits either.
struct PortLayout
{
    const char* uri;
    const char* nameSuffix; // after the product's name, for the hosts' plug-in lists
    std::uint32_t channels; // audio inputs, and as many outputs

    constexpr std::uint32_t firstAudioInput() const noexcept { return 0; }
    constexpr std::uint32_t firstAudioOutput() const noexcept { return channels; }
    constexpr std::uint32_t eventInput() const noexcept { return 2 * channels; } // time:Position
    constexpr std::uint32_t firstControl() const noexcept { return 2 * channels + 1; }
    constexpr std::uint32_t firstOutput() const noexcept { return firstControl() + numEarlyControls; }
    constexpr std::uint32_t firstLateControl() const noexcept { return firstOutput() + numOutputs; }
    constexpr std::uint32_t numPorts() const noexcept { return firstLateControl() + numLateControls; }

    constexpr bool isAudioInput (std::uint32_t port) const noexcept { return port < firstAudioOutput(); }
    constexpr bool isAudioOutput (std::uint32_t port) const noexcept
    {
        return port >= firstAudioOutput() && port < eventInput();
    }
    constexpr bool isControl (std::uint32_t port) const noexcept
    {
        return (port >= firstControl() && port < firstOutput()) || (port >= firstLateControl() && port < numPorts());
    }
    constexpr bool isOutput (std::uint32_t port) const noexcept
    {
        return port >= firstOutput() && port < firstLateControl();
    }
    constexpr bool isMeterOutput (std::uint32_t port) const noexcept
    {
        return port >= firstOutput() && port <= outputPort (outputs::meterWindow);
    }
    constexpr std::uint32_t controlPort (std::size_t tableIndex) const noexcept
    {
        return tableIndex < numEarlyControls ? firstControl() + (std::uint32_t) tableIndex
                                             : firstLateControl() + (std::uint32_t) (tableIndex - numEarlyControls);
    }
    // The table index of a control port (isControl).
    constexpr std::size_t tableIndexOf (std::uint32_t port) const noexcept
    {
        return port < firstOutput() ? port - firstControl() : numEarlyControls + (port - firstLateControl());
    }
    // The index of an output, from its place among the outputs (outputs::).
    constexpr std::uint32_t outputPort (std::uint32_t offset) const noexcept { return firstOutput() + offset; }
    constexpr std::uint32_t outputOffsetOf (std::uint32_t port) const noexcept { return port - firstOutput(); }
};

inline constexpr std::uint32_t maxChannels = 2;

// The plug-in as sessions of every released version know it.
inline constexpr PortLayout stereo { uri, "", 2 };
// For mono tracks: hosts that feed one channel to a stereo plug-in keep only its left output and
// lose what the echo sends to the right.
inline constexpr PortLayout mono { ZU_LV2_URI "#mono", " (Mono)", 1 };
// In the order of the library's descriptors.
inline constexpr std::array<const PortLayout*, 2> variants { &stereo, &mono };

// The variant a host names by its URI, or null.
constexpr const PortLayout* variantOf (std::string_view pluginUri) noexcept
{
    for (const auto* layout : variants)
        if (pluginUri == layout->uri)
            return layout;
    return nullptr;
}

// The stereo variant's ports, by the names the code had before the mono variant.
inline constexpr int numAudioInputs = (int) stereo.channels;
inline constexpr int numAudioOutputs = (int) stereo.channels;
inline constexpr std::uint32_t firstAudioInput = stereo.firstAudioInput();
inline constexpr std::uint32_t firstAudioOutput = stereo.firstAudioOutput();
inline constexpr std::uint32_t eventInput = stereo.eventInput();
inline constexpr std::uint32_t firstControl = stereo.firstControl();
inline constexpr std::uint32_t firstOutput = stereo.firstOutput();
inline constexpr std::uint32_t numPorts = stereo.numPorts();

constexpr bool isControl (std::uint32_t port) noexcept { return stereo.isControl (port); }

constexpr std::uint32_t controlPort (std::size_t tableIndex) noexcept { return stereo.controlPort (tableIndex); }

constexpr std::size_t tableIndexOf (std::uint32_t port) noexcept { return stereo.tableIndexOf (port); }

// The bypass parameter is the host's standard "enabled" port: on means processing, so its value
// is the opposite of the bypass switch. Every other port carries its parameter's raw value.
constexpr bool isEnabledPort (const params::Parameter& p) noexcept { return std::string_view (p.id) == ids::bypass; }

constexpr const char* symbolOf (const params::Parameter& p) noexcept { return isEnabledPort (p) ? "enabled" : p.id; }

constexpr const char* nameOf (const params::Parameter& p) noexcept { return isEnabledPort (p) ? "Enabled" : p.name; }

constexpr float portValueFromRaw (const params::Parameter& p, float raw) noexcept
{
    return isEnabledPort (p) ? (raw >= 0.5f ? 0.0f : 1.0f) : raw;
}

constexpr float rawFromPortValue (const params::Parameter& p, float portValue) noexcept
{
    return isEnabledPort (p) ? (portValue >= 0.5f ? 0.0f : 1.0f) : portValue;
}

constexpr float defaultPortValue (const params::Parameter& p) noexcept { return portValueFromRaw (p, p.defaultValue); }
} // namespace lv2
