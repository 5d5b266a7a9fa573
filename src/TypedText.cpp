/*
 * Turns typed text into a parameter's raw value in two stages. The strict stage accepts a text
 * only if the whole of it is a known form, and otherwise returns nothing. The lenient stage tries
 * the strict one first and falls back to the number and unit it can pick out. Both trim and
 * lower-case the text before matching, so the helpers and their word tables work in lower case
 * only.
 */
#include "TypedText.h"

#include "family/state/NumberText.h"

#include <cmath>
#include <cstring>
#include <span>

namespace params
{
namespace
{
// A unit typed after a number, in lower case, and what it multiplies the number by to give the
// raw value's unit.
struct UnitWord
{
    const char* word;
    double factor;
};

constexpr UnitWord timeWords[] { { "ms", 1.0 }, { "s", 1000.0 } };
constexpr UnitWord frequencyWords[] { { "hz", 1.0 }, { "khz", 1000.0 }, { "k", 1000.0 } };
constexpr UnitWord percentWords[] { { "%", 1.0 } };
constexpr UnitWord gainWords[] { { "db", 1.0 } };

std::span<const UnitWord> unitWordsOf (Type type)
{
    switch (type)
    {
        case Type::time:
            return timeWords;
        case Type::frequency:
            return frequencyWords;
        case Type::percent:
            return percentWords;
        case Type::gain:
            return gainWords;
        case Type::note:
        case Type::choice:
        case Type::onOff:
            break;
    }
    // An empty span makes unitWordAtEnd return null, which callers treat as a factor of 1.
    return {};
}

// The longest of the type's unit words that the text ends with ("ms" rather than "s"), if any.
const UnitWord* unitWordAtEnd (Type type, const juce::String& typed)
{
    const UnitWord* found = nullptr;
    // Iterates by reference because the address of the table entry is returned. For "1.2 khz",
    // "hz" matches first and the longer "khz" then replaces it.
    for (const auto& unit : unitWordsOf (type))
        if (typed.endsWith (unit.word) && (found == nullptr || std::strlen (unit.word) > std::strlen (found->word)))
            found = &unit;
    return found;
}

// Gives the position of the first matching name, so of two equal names the earlier wins.
std::optional<double> choiceNamed (const Parameter& p, const juce::String& typed)
{
    for (int k = 0; k < p.numChoices; ++k)
        if (typed == juce::String (p.choices[k]).trim().toLowerCase())
            return k;
    return std::nullopt;
}

std::optional<double> switchWord (const juce::String& typed)
{
    if (typed == "on" || typed == "yes" || typed == "true")
        return 1.0;
    if (typed == "off" || typed == "no" || typed == "false")
        return 0.0;
    return std::nullopt;
}

// An index of the choices or of off and on, as a whole number.
std::optional<double> wholeIndex (const juce::String& typed, int count)
{
    const auto n = family::wholeNumber (family::viewOf (typed));
    // The floor test turns down 1.5, and the bounds turn down infinities: with a count of 3 only
    // 0, 1 and 2 pass.
    if (n.has_value() && *n == std::floor (*n) && *n >= 0.0 && *n < count)
        return n;
    return std::nullopt;
}

std::optional<double> offEnd (const Parameter& p, const juce::String& typed)
{
    if (typed != "off" || p.off.end == Off::End::none)
        return std::nullopt;
    return p.off.end == Off::End::low ? p.start : p.end;
}

std::optional<double> exactNumber (const Parameter& p, const juce::String& typed)
{
    if (const auto off = offEnd (p, typed))
        return off;
    const auto* unit = unitWordAtEnd (p.type, typed);
    // The byte count from strlen equals the character count only while the unit words stay ASCII.
    // "1.5 s" leaves "1.5 ", whose space is trimmed below, and gives 1.5 * 1000 = 1500.
    const auto number = unit == nullptr ? typed : typed.dropLastCharacters ((int) std::strlen (unit->word));
    const auto n = family::wholeNumber (family::viewOf (number.trimEnd()));
    if (! n.has_value())
        return std::nullopt;
    return *n * (unit != nullptr ? unit->factor : 1.0);
}
} // namespace

std::optional<double> readExactly (const Parameter& parameter, const juce::String& text)
{
    const auto typed = text.trim().toLowerCase();
    switch (parameter.kind)
    {
        case Kind::choice:
            // Names go before indices, so a choice whose name is itself a number is found by that
            // name.
            if (const auto named = choiceNamed (parameter, typed))
                return named;
            return wholeIndex (typed, parameter.numChoices);
        case Kind::toggle:
            if (const auto word = switchWord (typed))
                return word;
            return wholeIndex (typed, 2);
        case Kind::number:
            return exactNumber (parameter, typed);
    }
    return std::nullopt;
}

double readTyped (const Parameter& parameter, const juce::String& text)
{
    if (const auto exact = readExactly (parameter, text))
        return *exact;
    const auto typed = text.trim().toLowerCase();
    switch (parameter.kind)
    {
        case Kind::choice:
            // Neither rounded nor held below numChoices here, unlike in wholeIndex.
            return family::numberOrZero (typed);
        case Kind::toggle:
            return family::leadingFlag (family::viewOf (typed), false) ? 1.0 : 0.0;
        case Kind::number:
            break;
    }
    // The unit comes from the end and the number from the start, whatever lies between: "2 to 3
    // khz" gives 2 * 1000 = 2000.
    const auto* unit = unitWordAtEnd (parameter.type, typed);
    return family::numberOrZero (typed) * (unit != nullptr ? unit->factor : 1.0);
}
} // namespace params
