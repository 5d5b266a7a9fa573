#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <optional>

namespace lv2
{
// The meters' mode (sample peak or true peak), told by an interface to the instance on its event
// input: an interface that cannot set the instance's stage itself says which kind of level its
// meters show, so that the levels the output ports bring back are of that kind.
struct MeterModeUrids
{
    explicit MeterModeUrids (const LV2_URID_Map& map);
    LV2_URID object, blank, message, truePeak, boolType, eventTransfer;
};

using MeterModeMessage = std::array<std::uint64_t, 8>; // atoms are 64-bit aligned

// Forges the message into `buffer`; its size in bytes, 0 if it does not fit.
std::uint32_t writeMeterMode (LV2_URID_Map& map, const MeterModeUrids& urids, bool truePeak,
                              MeterModeMessage& buffer) noexcept;

// The mode the last such message among a block's events asks for, if any.
std::optional<bool> readMeterMode (const MeterModeUrids& urids, const LV2_Atom_Sequence* events) noexcept;
} // namespace lv2
