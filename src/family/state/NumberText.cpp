#include "family/state/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace family
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

char lower (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

bool startsWithWord (std::string_view text, std::string_view word) noexcept
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower (text[i]) != word[i])
            return false;
    return true;
}

std::string_view withoutSpaceAround (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

size_t skipDigits (std::string_view text, size_t i) noexcept
{
    while (i < text.size() && isDigit (text[i]))
        ++i;
    return i;
}

// A decimal number at the start of the text (no sign, no white space), split where the reader
// needs it.
struct DecimalShape
{
    size_t length = 0;                 // 0: no number
    size_t pointAt = 0, digitsEnd = 0; // where the point would be; where the digits end
    bool negativeExponent = false;
    long long exponent = 0; // saturated: only its sign and size matter
};

DecimalShape decimalShape (std::string_view text) noexcept
{
    DecimalShape shape;
    size_t i = skipDigits (text, 0);
    shape.pointAt = i;
    bool anyDigit = i > 0;
    if (i < text.size() && text[i] == '.')
    {
        const size_t fraction = i + 1;
        i = skipDigits (text, fraction);
        anyDigit = anyDigit || i > fraction;
    }
    if (! anyDigit)
        return shape;
    shape.digitsEnd = i;
    shape.length = i;

    // An exponent counts only with at least one digit; "1e" is the number 1 followed by text.
    if (i < text.size() && lower (text[i]) == 'e')
    {
        size_t j = i + 1;
        const bool negative = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            ++j;
        const size_t exponentEnd = skipDigits (text, j);
        if (exponentEnd > j)
        {
            for (size_t k = j; k < exponentEnd; ++k)
                shape.exponent = std::min (shape.exponent * 10 + (text[k] - '0'), 1'000'000'000'000LL);
            shape.negativeExponent = negative;
            shape.length = exponentEnd;
        }
    }
    return shape;
}

// Where a decimal number too far from one for a double lies: above (an infinity) or below (zero).
// The decimal exponent of its first significant digit tells; a number without one is zero and
// never out of range.
bool isAboveRange (std::string_view digits, const DecimalShape& shape) noexcept
{
    long long firstDigitPower = 0;
    bool found = false;
    for (size_t i = 0; i < shape.digitsEnd && ! found; ++i)
    {
        if (digits[i] == '.' || digits[i] == '0')
            continue;
        firstDigitPower = i < shape.pointAt ? (long long) (shape.pointAt - i - 1) : -(long long) (i - shape.pointAt);
        found = true;
    }
    const long long exponent = shape.negativeExponent ? -shape.exponent : shape.exponent;
    return found && firstDigitPower + exponent > 0;
}
} // namespace

std::optional<double> leadingNumber (std::string_view text) noexcept
{
    size_t start = 0;
    while (start < text.size() && isSpace (text[start]))
        ++start;
    text.remove_prefix (start);

    bool negative = false;
    if (! text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }
    if (startsWithWord (text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    if (startsWithWord (text, "inf"))
        return negative ? -infinity : infinity;

    const auto shape = decimalShape (text);
    if (shape.length == 0)
        return std::nullopt;

    double value = 0.0;
    const auto [end, error] =
        std::from_chars (text.data(), text.data() + shape.length, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        value = isAboveRange (text, shape) ? infinity : 0.0;
    else if (error != std::errc() || end != text.data() + shape.length)
        return std::nullopt;
    return negative ? -value : value;
}

double numberOrZero (const juce::String& text) noexcept { return leadingNumber (viewOf (text)).value_or (0.0); }

std::optional<double> wholeNumber (std::string_view text) noexcept
{
    text = withoutSpaceAround (text);
    if (text.empty() || isSpace (text.front()))
        return std::nullopt;
    const size_t signLength = (text.front() == '-' || text.front() == '+') ? 1 : 0;
    const auto shape = decimalShape (text.substr (signLength));
    if (shape.length == 0 || signLength + shape.length != text.size())
        return std::nullopt;
    const auto value = leadingNumber (text);
    if (! value.has_value() || ! std::isfinite (*value))
        return std::nullopt;
    return value;
}

bool leadingFlag (std::string_view text, bool wordsCount) noexcept
{
    size_t i = 0;
    while (i < text.size() && isSpace (text[i]))
        ++i;
    if (i < text.size() && text[i] == '-')
        ++i;
    for (; i < text.size() && isDigit (text[i]); ++i)
        if (text[i] != '0')
            return true;
    if (! wordsCount)
        return false;
    const auto word = withoutSpaceAround (text);
    return (word.size() == 4 && startsWithWord (word, "true")) || (word.size() == 3 && startsWithWord (word, "yes"));
}

juce::String numberText (double value)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value > 0 ? "inf" : "-inf";
    // Always with an exponent: the framework's reader keeps 18 digits and counts the zeros after
    // a point, so 0.000123... written out would lose its last digits.
    char text[32];
    const auto [end, error] = std::to_chars (std::begin (text), std::end (text), value, std::chars_format::scientific);
    return error == std::errc() ? juce::String (text, (size_t) (end - text)) : juce::String ("0");
}
} // namespace family
