/*
 * Checks how text is read as numbers and flags, and how numbers are written as text. One reader
 * takes a number from the start of the text and allows anything after it; the other needs the
 * whole text to be one finite number. Tables fix the expected result for each text, and a
 * randomised test then compares the reader and the writer with juce::String.
 */
#include "family/state/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double noNumber = -12345.678; // stands for "nothing" in the tables

// Turns an empty result into a marker value so that one table can hold both outcomes. NaN would
// not do as the marker, since it is unequal to itself.
double leading (const char* text) { return family::leadingNumber (text).value_or (noNumber); }

double whole (const char* text) { return family::wholeNumber (text).value_or (noNumber); }
} // namespace

// Exponents far past any int: the texts that made the framework's reader overflow.
TEST (NumberText, ReadsAnyTextWithoutOverflow)
{
    // The exponent may not be judged alone: 0.0000001e310 has one beyond a double's range, yet its
    // value is 1e303. Zero digits stay zero whatever the exponent. A value too large becomes
    // infinity for the leading reader and no number for the whole one.
    const struct
    {
        const char* text;
        double leading, whole;
    } cases[] = {
        { "38.2999e9923706055", infinity, noNumber },
        { "-38.2999e9923706055", -infinity, noNumber },
        { "1e9999999999", infinity, noNumber },
        { "1e-9999999999", 0.0, 0.0 },
        { "0e99999999999999999999", 0.0, 0.0 },
        { "0.0000001e310", 1e303, 1e303 },
        { "1000e-310", 1e-307, 1e-307 },
        { "123456789012345678901234567890e-29", 1.2345678901234568, 1.2345678901234568 },
        { "-2147483648", -2147483648.0, -2147483648.0 },
        { "99999999999999999999999999", 1e26, 1e26 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (leading (c.text), c.leading) << c.text;
        EXPECT_EQ (whole (c.text), c.whole) << c.text;
    }
}

// What counts as a number, read from the start of the text and as the whole text.
TEST (NumberText, ReadsTheFrameworksGrammar)
{
    // An exponent without digits is not part of the number, so "1e" reads as 1 with "e" left over,
    // which the whole reader refuses. Hexadecimal is not read: "0x10" stops at the x and gives 0.
    // Spaces on either side are allowed in both forms.
    const struct
    {
        const char* text;
        double leading, whole;
    } cases[] = {
        { "42", 42.0, 42.0 },
        { "  -3.5 ", -3.5, -3.5 },
        { "+7", 7.0, 7.0 },
        { ".5", 0.5, 0.5 },
        { "5.", 5.0, 5.0 },
        { "1.5e3", 1500.0, 1500.0 },
        { "2E-2", 0.02, 0.02 },
        { "12abc", 12.0, noNumber },
        { "1e", 1.0, noNumber },
        { "1e+", 1.0, noNumber },
        { "0x10", 0.0, noNumber },
        { "1.5 kHz", 1.5, noNumber },
        { "abc", noNumber, noNumber },
        { "", noNumber, noNumber },
        { "-", noNumber, noNumber },
        { ".", noNumber, noNumber },
        { "-.e5", noNumber, noNumber },
        { "\t\n 8", 8.0, 8.0 },
        { "INF", infinity, noNumber },
        { "-Infinity", -infinity, noNumber },
        { "1 2", 1.0, noNumber },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (leading (c.text), c.leading) << c.text;
        EXPECT_EQ (whole (c.text), c.whole) << c.text;
    }
    // NaN equals nothing, itself included, so these cases cannot stand in the table.
    EXPECT_TRUE (std::isnan (leading ("nan")));
    EXPECT_TRUE (std::isnan (leading (" -NaN(1)")));
    EXPECT_FALSE (family::wholeNumber ("nan").has_value());
}

// On texts it can read safely, the framework's reader and this one agree; and what this one
// writes, the framework reads back exactly.
TEST (NumberText, AgreesWithTheFrameworkWhereItIsSafe)
{
    juce::Random random (19);
    for (int i = 0; i < 20000; ++i)
    {
        // Magnitudes stay below 0.5 * 10^7. With the largest exponent added below, 299, that is at
        // most 5e306, still within a double's range.
        const double mantissa = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (12) - 4);
        juce::String text (mantissa, random.nextInt (10));
        if (random.nextBool())
            text << "e" << (random.nextInt (600) - 300);
        // A unit after the number in about a quarter of the texts: both readers must stop before
        // it.
        if (random.nextInt (4) == 0)
            text << " ms";
        EXPECT_EQ (leading (text.toRawUTF8()), text.getDoubleValue()) << text;

        // Ranges from tiny to huge, 10^-300 to 10^299. Equality is exact, so the text must carry
        // enough digits to restore the same double.
        const double value = random.nextDouble() * std::pow (10.0, random.nextInt (600) - 300);
        const auto written = family::numberText (value);
        EXPECT_EQ (written.getDoubleValue(), value) << written;
        EXPECT_EQ (leading (written.toRawUTF8()), value) << written;
    }
    for (double v : { infinity, -infinity, 0.0, -0.0 })
        EXPECT_EQ (family::numberText (v).getDoubleValue(), v);
    EXPECT_TRUE (std::isnan (family::numberText (std::nan ("")).getDoubleValue()));
}

// The flag comes from the whole number at the start: "0.9" gives 0 and "7up" gives 7. 4294967296
// is 2^32, which would become 0 if cut to 32 bits, yet must count as set. The second argument also
// admits the words true and yes, in either case and with spaces around them, but only as the whole
// text.
TEST (NumberText, FlagsAreWholeNumbersThatAreNotZero)
{
    const struct
    {
        const char* text;
        bool flag, flagOrWord;
    } cases[] = {
        { "1", true, true },           { "0", false, false },          { " -2", true, true },
        { "-2147483648", true, true }, { "4294967296", true, true },   { "000", false, false },
        { "0.9", false, false },       { "7up", true, true },          { "true", false, true },
        { " YES ", false, true },      { "yes please", false, false }, { "", false, false },
        { "+1", false, false },        { "no", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (family::leadingFlag (c.text, false), c.flag) << c.text;
        EXPECT_EQ (family::leadingFlag (c.text, true), c.flagOrWord) << c.text;
    }
}
