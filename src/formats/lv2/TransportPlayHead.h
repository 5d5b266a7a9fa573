#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <optional>

namespace lv2
{
// The host's transport, as the time:Position events on the event input tell it. Hosts send a
// position when it changes, so what the last one said holds until the next.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    explicit TransportPlayHead (const LV2_URID_Map& map);

    // Reads the positions among one block's events.
    void read (const LV2_Atom_Sequence* events) noexcept;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    void readPosition (const LV2_Atom_Object& position) noexcept;
    std::optional<double> number (const LV2_Atom* atom) const noexcept;

    LV2_URID object, blank, position, beatsPerMinute, speed;
    LV2_URID floatType, doubleType, intType, longType;
    std::optional<double> bpm;
    bool playing = false;
};
} // namespace lv2
