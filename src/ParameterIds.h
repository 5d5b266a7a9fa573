#pragma once

#include "family/audio/IoIds.h"

// The string IDs of the plug-in's parameters: names for the entries of the parameter table
// (Parameters.h). They key the saved state and the editor's attachments. The gains and the bypass
// are the kit's, under the kit's IDs.
namespace ids
{
inline constexpr const char* sync = "sync";
inline constexpr const char* time = "time";
inline constexpr const char* note = "note";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* tone = "tone";
inline constexpr const char* highpass = "highpass";
inline constexpr const char* lowpass = "lowpass";
inline constexpr const char* mix = "mix";
inline constexpr const char* stereo = "stereo";
inline constexpr const char* duck = "duck";
inline constexpr const char* motion = "motion";
inline constexpr const char* drive = "drive";
inline constexpr const char* diffusion = "diffusion";
inline constexpr const char* freeze = "freeze";
using family::ids::bypass;
using family::ids::inGain;
using family::ids::outGain;
} // namespace ids
