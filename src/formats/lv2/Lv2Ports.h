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

inline constexpr int numAudioInputs = 2;
inline constexpr int numAudioOutputs = 2;
inline constexpr std::uint32_t firstAudioInput = 0;
inline constexpr std::uint32_t firstAudioOutput = 2;
inline constexpr std::uint32_t eventInput = 4; // time:Position from the host's transport
inline constexpr std::uint32_t firstControl = 5;
inline constexpr std::uint32_t numControls = (std::uint32_t) params::table.size();
inline constexpr std::uint32_t firstOutput = firstControl + numControls;

// What the sound does, for an interface that cannot read the instance: control outputs after
// every other port, so that no earlier index moves. Each meter port holds the loudest peak (as a
// factor) of the meter window that ended last and the one under way, so an interface that sees
// only the latest value once per refresh of its own misses no peak; the window count moves with
// every window, so that a steady level still reaches the interface as news.
inline constexpr std::uint32_t inputPeakPort = firstOutput;       // two, one per meter channel
inline constexpr std::uint32_t outputPeakPort = firstOutput + 2;  // two
inline constexpr std::uint32_t inputClipPort = firstOutput + 4;   // 1 while a clip is in the windows
inline constexpr std::uint32_t outputClipPort = firstOutput + 5;
inline constexpr std::uint32_t meterWindowPort = firstOutput + 6; // counts windows, round at 1024
inline constexpr std::uint32_t delayPort = firstOutput + 7;       // seconds; 0 before the first block
inline constexpr std::uint32_t tempoPort = firstOutput + 8;       // beats per minute
inline constexpr std::uint32_t hostTempoPort = firstOutput + 9;   // 1 when the host gives the tempo
inline constexpr std::uint32_t numOutputs = 10;
inline constexpr std::uint32_t numPorts = firstOutput + numOutputs;
inline constexpr int meterWindowCycle = 1024;

// How the Turtle announces each output port, in index order.
struct OutputPort
{
    std::uint32_t index;
    const char* symbol;
    const char* name;
    float minimum, maximum;
    const char* unit; // a units: name, or null
    bool toggled, integer;
};

inline constexpr std::array<OutputPort, numOutputs> outputPorts { {
    { inputPeakPort, "in_peak_1", "Input peak 1", 0.0f, 2.0f, nullptr, false, false },
    { inputPeakPort + 1, "in_peak_2", "Input peak 2", 0.0f, 2.0f, nullptr, false, false },
    { outputPeakPort, "out_peak_1", "Output peak 1", 0.0f, 2.0f, nullptr, false, false },
    { outputPeakPort + 1, "out_peak_2", "Output peak 2", 0.0f, 2.0f, nullptr, false, false },
    { inputClipPort, "in_clip", "Input clip", 0.0f, 1.0f, nullptr, true, false },
    { outputClipPort, "out_clip", "Output clip", 0.0f, 1.0f, nullptr, true, false },
    { meterWindowPort, "meter_window", "Meter window", 0.0f, (float) (meterWindowCycle - 1), nullptr, false, true },
    { delayPort, "delay_time", "Delay time", 0.0f, 6.0f, "units:s", false, false },
    { tempoPort, "tempo", "Tempo", 0.0f, 999.0f, "units:bpm", false, false },
    { hostTempoPort, "host_tempo", "Host gives tempo", 0.0f, 1.0f, nullptr, true, false },
} };

constexpr bool isControl (std::uint32_t port) noexcept { return port >= firstControl && port < firstOutput; }
constexpr bool isOutput (std::uint32_t port) noexcept { return port >= firstOutput && port < numPorts; }
constexpr bool isMeterOutput (std::uint32_t port) noexcept { return port >= firstOutput && port <= meterWindowPort; }

constexpr std::uint32_t controlPort (std::size_t tableIndex) noexcept
{
    return firstControl + (std::uint32_t) tableIndex;
}

constexpr std::size_t tableIndexOf (std::uint32_t port) noexcept { return port - firstControl; }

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
