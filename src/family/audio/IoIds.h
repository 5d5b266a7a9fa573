#pragma once

// The IDs of the parameters behind the I/O stage and strip. A plug-in of the family that offers
// one of these features names its parameter so: the strip attaches to these IDs, and saved states
// key them alike across the family. Only the output gain may go by another name, which the
// plug-in gives through IoHost::ioOutputId.
namespace family::ids
{
inline constexpr const char* inGain = "inGain";
inline constexpr const char* outGain = "outGain";
inline constexpr const char* gainMatch = "gainMatch";
inline constexpr const char* bypass = "bypass";
} // namespace family::ids
