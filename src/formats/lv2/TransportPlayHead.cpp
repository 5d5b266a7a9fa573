/*
 * Turns the time:Position objects in an LV2 atom sequence into the tempo and playing state a
 * processor can ask for. The constructor maps the URIs to URIDs once, so reading a block only
 * compares integers. From there read picks out the position objects, readPosition stores what they
 * carry, and getPosition reports what was stored last.
 */
#include "formats/lv2/TransportPlayHead.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

namespace lv2
{
namespace
{
LV2_URID mapped (const LV2_URID_Map& map, const char* uri) { return map.map (map.handle, uri); }
} // namespace

TransportPlayHead::TransportPlayHead (const LV2_URID_Map& map)
    : object (mapped (map, LV2_ATOM__Object)), blank (mapped (map, LV2_ATOM__Blank)),
      position (mapped (map, LV2_TIME__Position)), beatsPerMinute (mapped (map, LV2_TIME__beatsPerMinute)),
      speed (mapped (map, LV2_TIME__speed)), floatType (mapped (map, LV2_ATOM__Float)),
      doubleType (mapped (map, LV2_ATOM__Double)), intType (mapped (map, LV2_ATOM__Int)),
      longType (mapped (map, LV2_ATOM__Long))
{}

void TransportPlayHead::read (const LV2_Atom_Sequence* events) noexcept
{
    if (events == nullptr)
        return;
    LV2_ATOM_SEQUENCE_FOREACH (events, event)
    {
        const auto& body = event->body;
        if (body.type != object && body.type != blank)
            continue;
        const auto& message = reinterpret_cast<const LV2_Atom_Object&> (body);
        if (message.body.otype == position)
            readPosition (message);
    }
}

void TransportPlayHead::readPosition (const LV2_Atom_Object& message) noexcept
{
    // Both pointers stay null for a key the message lacks, and number turns null into an empty
    // optional, so a message with only a speed leaves the tempo alone.
    const LV2_Atom* tempoAtom = nullptr;
    const LV2_Atom* speedAtom = nullptr;
    lv2_atom_object_get (&message, beatsPerMinute, &tempoAtom, speed, &speedAtom, 0);

    if (const auto tempo = number (tempoAtom); tempo && *tempo > 0.0)
        bpm = tempo;
    // Stopped is exactly zero: a speed of -1.0 (backwards) counts as playing too.
    if (const auto rate = number (speedAtom))
        playing = *rate != 0.0;
}

std::optional<double> TransportPlayHead::number (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return {};
    // The value follows the atom's header directly, and size counts only that value.
    const void* body = atom + 1;
    if (atom->type == floatType && atom->size >= sizeof (float))
        return (double) *static_cast<const float*> (body);
    if (atom->type == doubleType && atom->size >= sizeof (double))
        return *static_cast<const double*> (body);
    if (atom->type == intType && atom->size >= sizeof (std::int32_t))
        return (double) *static_cast<const std::int32_t*> (body);
    if (atom->type == longType && atom->size >= sizeof (std::int64_t))
        return (double) *static_cast<const std::int64_t*> (body);
    return {};
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    // Until a usable tempo has arrived the BPM stays unset, so callers can tell an unknown tempo
    // from a real one.
    if (bpm)
        info.setBpm (*bpm);
    info.setIsPlaying (playing);
    return info;
}
} // namespace lv2
