#pragma once

// The string IDs of the plug-in's parameters, in the order hosts list them. They key the saved
// state and the editor's attachments; tools that drive a built bundle use them too, so this
// header depends on nothing.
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
inline constexpr const char* inGain = "inGain";
inline constexpr const char* outGain = "outGain";
inline constexpr const char* bypass = "bypass";

inline constexpr const char* all[] = { sync, time, note, feedback, tone, highpass,
                                       lowpass, mix, stereo, inGain, outGain, bypass };
} // namespace ids
