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

inline constexpr std::uint32_t numControls = (std::uint32_t) params::table.size();

// The ports of one variant of the plug-in: as many audio inputs as outputs, the transport, then
// one control per parameter in the table's order. The variants differ only in their channels, so
// every control has the same symbol in both and a preset or state fits either.
struct PortLayout
{
    const char* uri;
    const char* nameSuffix; // after the product's name, for the hosts' plug-in lists
    std::uint32_t channels; // audio inputs, and as many outputs

    constexpr std::uint32_t firstAudioInput() const noexcept { return 0; }
    constexpr std::uint32_t firstAudioOutput() const noexcept { return channels; }
    constexpr std::uint32_t eventInput() const noexcept { return 2 * channels; } // time:Position
    constexpr std::uint32_t firstControl() const noexcept { return 2 * channels + 1; }
    constexpr std::uint32_t numPorts() const noexcept { return firstControl() + numControls; }

    constexpr bool isAudioInput (std::uint32_t port) const noexcept { return port < firstAudioOutput(); }
    constexpr bool isAudioOutput (std::uint32_t port) const noexcept
    {
        return port >= firstAudioOutput() && port < eventInput();
    }
    constexpr bool isControl (std::uint32_t port) const noexcept { return port >= firstControl() && port < numPorts(); }
    constexpr std::uint32_t controlPort (std::size_t tableIndex) const noexcept
    {
        return firstControl() + (std::uint32_t) tableIndex;
    }
    constexpr std::size_t tableIndexOf (std::uint32_t port) const noexcept { return port - firstControl(); }
};

inline constexpr std::uint32_t maxChannels = 2;

// The plug-in as sessions of every released version know it.
inline constexpr PortLayout stereo { uri, "", 2 };
// For mono tracks: hosts that feed one channel to a stereo plug-in keep only its left output and
// lose what the echo sends to the right.
inline constexpr PortLayout mono { ZU_LV2_URI "#mono", " (Mono)", 1 };
// In the order of the library's descriptors.
inline constexpr std::array<const PortLayout*, 2> variants { &stereo, &mono };

// The stereo variant's ports, by the names the code had before the mono variant.
inline constexpr int numAudioInputs = (int) stereo.channels;
inline constexpr int numAudioOutputs = (int) stereo.channels;
inline constexpr std::uint32_t firstAudioInput = stereo.firstAudioInput();
inline constexpr std::uint32_t firstAudioOutput = stereo.firstAudioOutput();
inline constexpr std::uint32_t eventInput = stereo.eventInput();
inline constexpr std::uint32_t firstControl = stereo.firstControl();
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
