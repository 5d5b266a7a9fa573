#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace family
{
// Numbers in text from outside: a host's state, the settings file, a user's typing, a command
// line. The framework's own reader gathers exponent digits in an `int` and negates whole numbers
// without a check, so some texts make it overflow: no text from outside reaches it. These readers
// are defined for any input; a number too large for a double reads as an infinity, one too small
// as zero.

// The number at the start of the text after white space, read as the framework reads one: an
// optional sign, digits with an optional point, an optional exponent; or "inf" or "nan". Whatever
// follows is ignored. No number there: nothing.
std::optional<double> leadingNumber (std::string_view text) noexcept;

// The number at the start of the text, or zero where there is none, as the framework's own
// reader answers: for every path that reads a number wherever one may stand.
double numberOrZero (const juce::String& text) noexcept;

// The whole text, white space around it aside, as one finite number; anything else: nothing.
std::optional<double> wholeNumber (std::string_view text) noexcept;

// A yes/no value as the framework reads one from text: yes when the text starts with a whole
// number that is not zero, or, where `wordsCount`, when it is "true" or "yes".
bool leadingFlag (std::string_view text, bool wordsCount) noexcept;

// A number written so that the framework's reader takes it back exactly, without overflow.
juce::String numberText (double value);

inline std::string_view viewOf (const juce::String& text) noexcept
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace family
