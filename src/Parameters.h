#pragma once

#include "ParameterIds.h"
#include "echo/Controls.h"
#include "echo/Notes.h"
#include "echo/Numbers.h"

#include <array>
#include <limits>
#include <string_view>

// The plug-in's parameters, in the order hosts list them: the one place where their
// names, types, ranges, steps, skews, defaults and choices are written (a type brings the unit
// and the texts). The processor builds its
// parameters from this table; the renderer, the tests and the editor read it. It depends on
// nothing but the note table and the kit's IDs, so tools that drive a built bundle can use it too.
namespace params
{
// The framework's class a parameter is built as, which fixes how hosts see it.
enum class Kind
{
    choice, // raw value: the index of the choice
    number, // raw value: the value in its unit
    toggle  // raw value: 0 or 1
};

// What a parameter's value is. A row names its type and gets from it the unit of its raw value,
// the class hosts see, its knob's text (`valueText::of`, src/editor/ValueTexts.h), how typed
// text reads as a value (`readTyped`, src/TypedText.h: a knob's box, a host's generic editor,
// `zu-render --set`) and its LV2 unit (src/formats/lv2/Lv2Turtle.cpp).
enum class Type
{
    // From 1: a row that leaves its type out has none of these, and does not compile.
    time = 1,  // milliseconds: the knob shows ms below a second and s from there
    note,      // a note value of the note table, by index: the knob shows its name
    percent,   // the knob shows whole percent, with a sign where the range runs both ways
    frequency, // hertz: the knob shows Hz below 1000 and kHz from there
    gain,      // decibels
    choice,    // one of the row's names, by index
    onOff      // 0 or 1
};

constexpr Kind kindOf (Type type) noexcept
{
    switch (type)
    {
        case Type::note:
        case Type::choice:
            return Kind::choice;
        case Type::onOff:
            return Kind::toggle;
        case Type::time:
        case Type::percent:
        case Type::frequency:
        case Type::gain:
            break;
    }
    return Kind::number;
}

// The unit of a number's raw value, as hosts label it; none for choices and switches.
constexpr const char* unitOf (Type type) noexcept
{
    switch (type)
    {
        case Type::time:
            return "ms";
        case Type::percent:
            return "%";
        case Type::frequency:
            return "Hz";
        case Type::gain:
            return "dB";
        case Type::note:
        case Type::choice:
        case Type::onOff:
            break;
    }
    return "";
}

// The end of a number's range where the echo leaves its stage out of the loop: there its knob
// reads "off", and "off" typed reads as that end.
struct Off
{
    enum class End
    {
        none,
        low, // at or below `from`
        high // at or above `from`
    };
    End end = End::none;
    float from = 0.0f;

    constexpr bool at (double value) const noexcept
    {
        return (end == End::low && value <= from) || (end == End::high && value >= from);
    }
};

constexpr Off offAtOrBelow (float value) noexcept { return { Off::End::low, value }; }
constexpr Off offAtOrAbove (float value) noexcept { return { Off::End::high, value }; }

// A number a row must give: left out, it fails `isComplete` and the table does not compile.
inline constexpr float unset = std::numeric_limits<float>::quiet_NaN();

// One row of the table. A number's row names its range, step, default and, where the echo
// takes its stage out, its "off" end; the rest follows from its type.
struct Parameter
{
    const char* id = nullptr;
    const char* name = nullptr;
    Type type;
    Kind kind = kindOf (type);
    const char* const* choices = nullptr; // the choice names, `numChoices` of them
    int numChoices = 0;
    // A number's range (mapped by `skew`, snapped to `step`); a choice's or toggle's indices.
    float start = kind == Kind::number ? unset : 0.0f;
    float end = kind == Kind::number ? unset : kind == Kind::choice ? (float) numChoices - 1.0f : 1.0f;
    float step = kind == Kind::number ? unset : 1.0f;
    float skew = 1.0f;
    float defaultValue = unset; // in the raw value's terms
    const char* unit = unitOf (type);
    Off off {};

    constexpr bool isChoice() const noexcept { return kind == Kind::choice; }
    constexpr bool isNumber() const noexcept { return kind == Kind::number; }
};

inline constexpr std::array<const char*, 2> syncChoices { "Free", "Synced" };
inline constexpr auto stereoChoices = echo::stereoModeNames;
inline constexpr std::array<const char*, echo::numNotes> noteChoices = []
{
    std::array<const char*, echo::numNotes> names {};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = echo::noteTable[i].name;
    return names;
}();

template <std::size_t count>
constexpr Parameter choice (const char* id, const char* name, const std::array<const char*, count>& names,
                            int defaultIndex, Type type = Type::choice)
{
    return { .id = id,
             .name = name,
             .type = type,
             .choices = names.data(),
             .numChoices = (int) count,
             .defaultValue = (float) defaultIndex };
}

constexpr Parameter note (const char* id, const char* name, int defaultIndex)
{
    return choice (id, name, noteChoices, defaultIndex, Type::note);
}

constexpr Parameter onOff (const char* id, const char* name, bool defaultOn)
{
    return { .id = id, .name = name, .type = Type::onOff, .defaultValue = defaultOn ? 1.0f : 0.0f };
}

// The skews below 1 put a chosen value at the middle of the control's travel: 300 ms, 200 Hz and
// 4 kHz (skew = ln 0.5 / ln ((centre - start) / (end - start))). Duck and motion read "off" where
// their whole percent is none, and so do drive and diffusion.
// clang-format off
inline constexpr auto table = std::to_array<Parameter> ({
    choice (ids::sync, "Time mode", syncChoices, 1),
    { .id = ids::time, .name = "Time", .type = Type::time,
      .start = 1.0f, .end = 2000.0f, .step = 0.1f, .skew = 0.36482224f, .defaultValue = 350.0f },
    note (ids::note, "Note", 5),
    { .id = ids::feedback, .name = "Feedback", .type = Type::percent,
      .start = 0.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 35.0f },
    { .id = ids::tone, .name = "Tone", .type = Type::percent,
      .start = -100.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 0.0f },
    { .id = ids::highpass, .name = "High-pass", .type = Type::frequency,
      .start = 20.0f, .end = 2000.0f, .step = 1.0f, .skew = 0.28906482f, .defaultValue = 20.0f,
      .off = offAtOrBelow (echo::highPassInAboveHz) },
    { .id = ids::lowpass, .name = "Low-pass", .type = Type::frequency,
      .start = 500.0f, .end = 20000.0f, .step = 1.0f, .skew = 0.40354356f, .defaultValue = 20000.0f,
      .off = offAtOrAbove (echo::lowPassInBelowHz) },
    { .id = ids::mix, .name = "Mix", .type = Type::percent,
      .start = 0.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 30.0f },
    choice (ids::stereo, "Stereo", stereoChoices, 0),
    { .id = ids::inGain, .name = "Input Gain", .type = Type::gain,
      .start = -24.0f, .end = 24.0f, .step = 0.1f, .defaultValue = 0.0f },
    { .id = ids::outGain, .name = "Output Gain", .type = Type::gain,
      .start = -24.0f, .end = 24.0f, .step = 0.1f, .defaultValue = 0.0f },
    onOff (ids::bypass, "Bypass", false),
    // Added in 1.8.0, after the others so that no host's index of those moves.
    { .id = ids::duck, .name = "Duck", .type = Type::percent,
      .start = 0.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 0.0f, .off = offAtOrBelow (0.5f) },
    { .id = ids::motion, .name = "Motion", .type = Type::percent,
      .start = 0.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 0.0f, .off = offAtOrBelow (0.5f) },
    // Added in 1.9.0, after the others for the same reason.
    { .id = ids::drive, .name = "Drive", .type = Type::percent,
      .start = 0.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 0.0f, .off = offAtOrBelow (0.5f) },
    { .id = ids::diffusion, .name = "Diffusion", .type = Type::percent,
      .start = 0.0f, .end = 100.0f, .step = 1.0f, .defaultValue = 0.0f, .off = offAtOrBelow (0.5f) },
    onOff (ids::freeze, "Freeze", false),
});
// clang-format on

// Whether a row gives all a parameter of its type needs, in a range that holds its default.
constexpr bool isComplete (const Parameter& p) noexcept
{
    const auto given = [] (float v) { return v == v; };
    if (p.id == nullptr || p.name == nullptr || p.type == Type {} || p.kind != kindOf (p.type))
        return false;
    if (p.isChoice() && (p.choices == nullptr || p.numChoices < 2))
        return false;
    return given (p.start) && given (p.end) && given (p.step) && given (p.skew) && given (p.defaultValue)
        && p.start < p.end && p.step > 0.0f && p.skew > 0.0f && p.start <= p.defaultValue && p.defaultValue <= p.end;
}

constexpr bool everyRowIsComplete() noexcept
{
    for (const auto& p : table)
        if (! isComplete (p))
            return false;
    return true;
}
static_assert (everyRowIsComplete(), "every row gives its range, step and default, or its choices");

// The parameters a state saved before they existed does not hold: such a state meant them off.
inline constexpr auto offInOlderStates =
    std::to_array ({ ids::duck, ids::motion, ids::drive, ids::diffusion, ids::freeze });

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
