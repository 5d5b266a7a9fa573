#pragma once

#include "Parameters.h"

#include <array>
#include <string_view>

// The factory presets: musical starting points, each a name and a value for every parameter but
// the bypass, in the parameter table's order. The VST3 preset files, the LV2 bundle's presets and the renderer's
// --preset all come from this table.
namespace presets
{
// A value for every parameter that presets carry (params::presetsCarry: all but the bypass), in
// the table's order: a row with a value too few or too many does not compile.
class Values
{
public:
    template <typename... Value>
    constexpr Values (Value... given) : values { (float) given... }
    {
        static_assert (sizeof...(Value) == params::numPresetParameters(),
                       "a preset gives every parameter but the bypass a value, in the table's order");
    }

    // The value of the table's parameter at `tableIndex`, which presets carry.
    constexpr float operator[] (std::size_t tableIndex) const noexcept { return values[slotOf (tableIndex)]; }

private:
    static constexpr std::size_t slotOf (std::size_t tableIndex) noexcept
    {
        std::size_t slot = 0;
        for (std::size_t i = 0; i < tableIndex; ++i)
            if (params::presetsCarry (params::table[i].id))
                ++slot;
        return slot;
    }

    std::array<float, params::numPresetParameters()> values;
};

struct Preset
{
    const char* name;
    const char* description;
    Values values;
};

// A choice's index by its name, from the parameter table (-1, which no preset can hold, when
// the parameter has no such choice).
constexpr float choiceIndex (std::string_view id, std::string_view name) noexcept
{
    const auto& p = params::get (id);
    for (int i = 0; i < p.numChoices; ++i)
        if (name == p.choices[i])
            return (float) i;
    return -1.0f;
}

// The choices the table below uses, by name.
namespace choices
{
inline constexpr float freeTime = choiceIndex (ids::sync, "Free"), syncedTime = choiceIndex (ids::sync, "Synced");
inline constexpr float eighthTriplet = choiceIndex (ids::note, "1/8 triplet"), eighth = choiceIndex (ids::note, "1/8"),
                       dottedEighth = choiceIndex (ids::note, "1/8 dotted"), quarter = choiceIndex (ids::note, "1/4"),
                       dottedQuarter = choiceIndex (ids::note, "1/4 dotted"), half = choiceIndex (ids::note, "1/2");
inline constexpr float stereo = choiceIndex (ids::stereo, "Stereo"), pingPong = choiceIndex (ids::stereo, "Ping-pong"),
                       wide = choiceIndex (ids::stereo, "Wide"), cross = choiceIndex (ids::stereo, "Cross");
} // namespace choices

using namespace choices;

// clang-format off
inline constexpr auto table = std::to_array<Preset> ({
    //      sync        ms       note           fb  tone hp   lp     mix stereo    in out duck motion drive diff freeze
    { "Slapback", "One quick, bright repeat behind the sound.",
      { freeTime,   95.0f,   eighth,        5,  10,  80,  9000,  30, stereo,   0, 0, 0,   0, 0, 0, 0 } },
    { "Dotted Eighth", "The rhythmic guitar echo: dotted eighths that fill the gaps.",
      { syncedTime, 350.0f,  dottedEighth,  35, 0,   150, 8000,  28, stereo,   0, 0, 0,   0, 0, 0, 0 } },
    { "Ping-Pong Quarter", "Quarter notes bouncing between left and right.",
      { syncedTime, 350.0f,  quarter,       45, -10, 120, 7000,  30, pingPong, 0, 0, 0,   0, 0, 0, 0 } },
    { "Dark Repeats", "Repeats that lose their top through the low-pass, pass by pass.",
      { syncedTime, 350.0f,  quarter,       60, -40, 60,  1800,  30, stereo,   0, 0, 0,   0, 0, 0, 0 } },
    { "Wide Ambience", "A short, wide echo that reads as space rather than repeats.",
      { freeTime,   180.0f,  eighth,        55, -20, 200, 6000,  25, wide,     0, 0, 0,   0, 0, 0, 0 } },
    { "Dub Throw", "High feedback through darkening filters, for a throw on a send.",
      { syncedTime, 350.0f,  dottedQuarter, 85, -25, 250, 2500,  40, pingPong, 0, 0, 0,   0, 0, 0, 0 } },
    { "Tape Echo", "A warm single-head echo that darkens on each pass.",
      { freeTime,   320.0f,  eighth,        50, -35, 100, 3500,  30, stereo,   0, 0, 0,   0, 0, 0, 0 } },
    { "Doubler", "A very short repeat that thickens the sound without an echo.",
      { freeTime,   22.0f,   eighth,        0,  0,   20,  20000, 35, wide,     0, 0, 0,   0, 0, 0, 0 } },
    { "Eighth Triplets", "Triplet eighths crossing sides.",
      { syncedTime, 350.0f,  eighthTriplet, 40, 0,   150, 10000, 25, cross,    0, 0, 0,   0, 0, 0, 0 } },
    { "Half-Note Wash", "Long, wide, dark repeats that blur into a pad.",
      { syncedTime, 350.0f,  half,          75, -30, 300, 4000,  35, wide,     0, 0, 0,   0, 0, 0, 0 } },
    { "Telephone Echo", "Thin, band-limited eighths bouncing left and right.",
      { syncedTime, 350.0f,  eighth,        45, 30,  900, 2800,  35, pingPong, 0, 0, 0,   0, 0, 0, 0 } },
    { "Long Fade", "A repeat every 1.2 seconds that fades slowly across the sides.",
      { freeTime,   1200.0f, eighth,        70, -15, 80,  5000,  25, cross,    0, 0, 0,   0, 0, 0, 0 } },
    { "Ducked Vocal Throw", "Quarter notes that keep out of the singer's way and bloom in the gaps.",
      { syncedTime, 350.0f,  quarter,       50, -15, 250, 5000,  40, pingPong, 0, 0, 80,  0, 0, 0, 0 } },
    { "Worn Tape", "A warm tape echo on a tired machine: the repeats drift and flutter as they darken.",
      { freeTime,   340.0f,  eighth,        55, -30, 120, 3200,  30, stereo,   0, 0, 0,   75, 0, 0, 0 } },
    { "Floating Lead", "Dotted eighths that stay under a lead line, swell behind it and gently move.",
      { syncedTime, 350.0f,  dottedEighth,  60, -20, 200, 4500,  30, wide,     0, 0, 60,  35, 0, 0, 0 } },
    { "Driven Dub Throw", "Dotted quarters that thicken and grit up pass by pass, pressed rather than running away.",
      { syncedTime, 350.0f,  dottedQuarter, 88, -20, 200, 3000,  40, pingPong, 0, 0, 0,   20, 70, 0, 0 } },
    { "Diffused Wash", "Repeats that blur into space: each one smeared more than the last.",
      { freeTime,   450.0f,  eighth,        70, -15, 150, 6000,  40, wide,     0, 0, 0,   25, 0, 100, 0 } },
    { "Frozen Pad", "A long, soft wash to hold: play a chord, turn Freeze on and play over it.",
      { freeTime,   800.0f,  eighth,        80, -10, 120, 7000,  50, wide,     0, 0, 0,   0, 0, 60, 0 } },
    { "Saturated Tape", "A worn tape echo driven warm: the repeats round off, drift and darken.",
      { freeTime,   380.0f,  eighth,        65, -30, 100, 4000,  30, stereo,   0, 0, 0,   50, 45, 15, 0 } },
});
// clang-format on

// The preset with this name (any case), or null.
inline const Preset* find (std::string_view name) noexcept
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    for (const auto& preset : table)
    {
        const std::string_view presetName = preset.name;
        if (presetName.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = lower (presetName[i]) == lower (name[i]);
        if (same)
            return &preset;
    }
    return nullptr;
}

// Every value inside its parameter's range and on its step, so that each host reads it unchanged.
constexpr bool isPlayable (const Preset& preset) noexcept
{
    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        const auto& p = params::table[i];
        if (! params::presetsCarry (p.id))
            continue;
        const float v = preset.values[i];
        if (v < p.start || v > p.end)
            return false;
        const float steps = (v - p.start) / p.step;
        const float offStep = steps - (float) (long) (steps + 0.5f);
        if (offStep > 1e-3f || offStep < -1e-3f)
            return false;
    }
    return true;
}

constexpr bool allPlayable() noexcept
{
    for (const auto& preset : table)
        if (! isPlayable (preset))
            return false;
    return true;
}
static_assert (allPlayable(), "a factory preset holds a value its parameter cannot take");
} // namespace presets
