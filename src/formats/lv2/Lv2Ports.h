#pragma once

#include "Parameters.h"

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

inline constexpr int numAudioInputs = 2;
inline constexpr int numAudioOutputs = 2;
inline constexpr std::uint32_t firstAudioInput = 0;
inline constexpr std::uint32_t firstAudioOutput = 2;
inline constexpr std::uint32_t eventInput = 4; // time:Position from the host's transport
inline constexpr std::uint32_t firstControl = 5;
inline constexpr std::uint32_t numControls = (std::uint32_t) params::table.size();
inline constexpr std::uint32_t numPorts = firstControl + numControls;

constexpr bool isControl (std::uint32_t port) noexcept { return port >= firstControl && port < numPorts; }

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
