/*
 * Packs one boolean, the true-peak choice, into an LV2 atom object and finds it again in a
 * sequence of events. MeterModeUrids maps the URIs to integers once, so that writing and reading
 * only compare or store numbers. Both ends need URIDs from the same host map.
 */
#include "formats/lv2/Lv2MeterMode.h"

#include "formats/lv2/Lv2Ports.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/ui/ui.h>

namespace lv2
{
namespace
{
LV2_URID mapped (const LV2_URID_Map& map, const char* uri) { return map.map (map.handle, uri); }
} // namespace

MeterModeUrids::MeterModeUrids (const LV2_URID_Map& map)
    : object (mapped (map, LV2_ATOM__Object)), blank (mapped (map, LV2_ATOM__Blank)),
      message (mapped (map, meterModeUri)), truePeak (mapped (map, truePeakKeyUri)),
      boolType (mapped (map, LV2_ATOM__Bool)), eventTransfer (mapped (map, LV2_ATOM__eventTransfer))
{}

std::uint32_t writeMeterMode (LV2_URID_Map& map, const MeterModeUrids& urids, bool truePeak,
                              MeterModeMessage& buffer) noexcept
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.data()), sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    // Each forge call returns 0 when the buffer has no room, and the chain stops at the first that
    // fails.
    const bool written = lv2_atom_forge_object (&forge, &frame, 0, urids.message) != 0
        && lv2_atom_forge_key (&forge, urids.truePeak) != 0 && lv2_atom_forge_bool (&forge, truePeak) != 0;
    lv2_atom_forge_pop (&forge, &frame);
    // The offset is the message's whole size in bytes, header included; 0 means nothing to send.
    return written ? (std::uint32_t) forge.offset : 0;
}

std::optional<bool> readMeterMode (const MeterModeUrids& urids, const LV2_Atom_Sequence* events) noexcept
{
    if (events == nullptr)
        return {};
    std::optional<bool> mode;
    // Later events overwrite earlier ones: on followed by off in one sequence gives off. Without a
    // matching message the result stays empty, which differs from false.
    LV2_ATOM_SEQUENCE_FOREACH (events, event)
    {
        const auto& body = event->body;
        if (body.type != urids.object && body.type != urids.blank)
            continue;
        const auto& message = reinterpret_cast<const LV2_Atom_Object&> (body);
        if (message.body.otype != urids.message)
            continue;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (&message, urids.truePeak, &value, 0);
        // An atom boolean has a 32-bit integer body, so type and size are both checked before it
        // is read.
        if (value != nullptr && value->type == urids.boolType && value->size == sizeof (std::int32_t))
            mode = reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0;
    }
    return mode;
}
} // namespace lv2
