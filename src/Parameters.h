#pragma once

#include "ParameterIds.h"
#include "echo/Controls.h"
#include "echo/Notes.h"
#include "echo/Numbers.h"

#include <array>
#include <string_view>

// The plug-in's parameters, in the order hosts list them: the one place where their
// names, ranges, steps, skews, defaults, units and choices are written. The processor builds its
// parameters from this table; the renderer, the tests and the editor read it. It depends on
// nothing but the note table and the kit's IDs, so tools that drive a built bundle can use it too.
namespace params
{
enum class Kind
{
    choice, // raw value: the index of the choice
    number, // raw value: the value in its unit
    toggle  // raw value: 0 or 1
};

struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    // A number's range (mapped by `skew`, snapped to `step`); a choice's or toggle's indices.
    float start, end, step, skew;
    float defaultValue; // in the raw value's terms
    const char* unit;
    const char* const* choices; // the choice names, `numChoices` of them
    int numChoices;

    constexpr bool isChoice() const noexcept { return kind == Kind::choice; }
    constexpr bool isNumber() const noexcept { return kind == Kind::number; }
};

inline constexpr const char* syncChoices[] = { "Free", "Synced" };
inline constexpr auto stereoChoices = echo::stereoModeNames;
inline constexpr std::array<const char*, echo::numNotes> noteChoices = []
{
    std::array<const char*, echo::numNotes> names {};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = echo::noteTable[i].name;
    return names;
}();

template <std::size_t count>
constexpr Parameter choice (const char* id, const char* name, const char* const (&names)[count], int defaultIndex)
{
    return { id, name,  Kind::choice, 0.0f, (float) count - 1.0f, 1.0f, 1.0f, (float) defaultIndex,
             "", names, (int) count };
}

template <std::size_t count>
constexpr Parameter choice (const char* id, const char* name, const std::array<const char*, count>& names,
                            int defaultIndex)
{
    return { id, name,         Kind::choice, 0.0f, (float) count - 1.0f, 1.0f, 1.0f, (float) defaultIndex,
             "", names.data(), (int) count };
}

constexpr Parameter number (const char* id, const char* name, float start, float end, float step, float skew,
                            float defaultValue, const char* unit)
{
    return { id, name, Kind::number, start, end, step, skew, defaultValue, unit, nullptr, 0 };
}

constexpr Parameter toggle (const char* id, const char* name, bool defaultOn)
{
    return { id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f, "", nullptr, 0 };
}

// The skews below 1 put a chosen value at the middle of the control's travel: 300 ms, 200 Hz and
// 4 kHz (skew = ln 0.5 / ln ((centre - start) / (end - start))).
inline constexpr std::array<Parameter, 14> table { {
    choice (ids::sync, "Time mode", syncChoices, 1),
    number (ids::time, "Time", 1.0f, 2000.0f, 0.1f, 0.36482224f, 350.0f, "ms"),
    choice (ids::note, "Note", noteChoices, 5),
    number (ids::feedback, "Feedback", 0.0f, 100.0f, 1.0f, 1.0f, 35.0f, "%"),
    number (ids::tone, "Tone", -100.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
    number (ids::highpass, "High-pass", 20.0f, 2000.0f, 1.0f, 0.28906482f, 20.0f, "Hz"),
    number (ids::lowpass, "Low-pass", 500.0f, 20000.0f, 1.0f, 0.40354356f, 20000.0f, "Hz"),
    number (ids::mix, "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 30.0f, "%"),
    choice (ids::stereo, "Stereo", stereoChoices, 0),
    number (ids::inGain, "Input Gain", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB"),
    number (ids::outGain, "Output Gain", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB"),
    toggle (ids::bypass, "Bypass", false),
    // Added in 1.8.0, after the others so that no host's index of those moves.
    number (ids::duck, "Duck", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
    number (ids::motion, "Motion", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
} };

// The parameters a state saved before they existed does not hold: such a state meant them off.
inline constexpr std::array<const char*, 2> offInOlderStates { ids::duck, ids::motion };

// Where the parameter with this ID stands in the table; the table's size when none has that ID.
constexpr std::size_t indexOf (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return i;
    return table.size();
}

// The parameter with this ID, or null.
constexpr const Parameter* find (std::string_view id) noexcept
{
    const auto i = indexOf (id);
    return i < table.size() ? &table[i] : nullptr;
}

// The parameter with an ID that is known to be in the table.
constexpr const Parameter& get (std::string_view id) noexcept { return *find (id); }

constexpr float defaultOf (std::string_view id) noexcept { return get (id).defaultValue; }

// Whether the parameter is the family stage's (the gains and the bypass) rather than the echo's.
constexpr bool isStageParameter (std::string_view id) noexcept
{
    return id == ids::inGain || id == ids::outGain || id == ids::bypass;
}

// Whether presets carry the parameter: all but the bypass, which is the player's and stays as it
// is whatever preset comes (a state without a parameter's element leaves that parameter alone).
constexpr bool presetsCarry (std::string_view id) noexcept { return id != ids::bypass; }

constexpr std::size_t numPresetParameters() noexcept
{
    std::size_t count = 0;
    for (const auto& p : table)
        if (presetsCarry (p.id))
            ++count;
    return count;
}

// Where each of the echo's controls finds its parameter in the table; the table's size for the
// delay, which the processor works out from the time controls.
inline constexpr std::array<std::size_t, echo::numControls> echoControlParameters = []
{
    std::array<std::size_t, echo::numControls> at {};
    for (const auto& row : echo::controlTable)
        at[(std::size_t) row.control] = row.parameterId != nullptr ? indexOf (row.parameterId) : table.size();
    return at;
}();

constexpr bool everyEchoControlHasItsParameter() noexcept
{
    for (const auto& row : echo::controlTable)
        if ((row.parameterId == nullptr) != (row.control == echo::Control::delay)
            || (row.parameterId != nullptr && indexOf (row.parameterId) == table.size()))
            return false;
    return true;
}
static_assert (everyEchoControlHasItsParameter(), "every echo control but the delay follows a parameter of the table");
} // namespace params
