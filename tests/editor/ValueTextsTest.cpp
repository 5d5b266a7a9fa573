/*
 * Checks, by exact string, how parameter values become text. One table pairs a formatter with a
 * value and the text it must give, a second does the same for times in seconds, and the last test
 * goes from a parameter's id to its formatter.
 */
#include "editor/ValueTexts.h"

#include <gtest/gtest.h>

TEST (ValueTexts, EveryFormatAtItsEdges)
{
    using namespace valueText;
    // The form is chosen from the value before rounding: 999.6 is still below 1000, so it reads
    // 1000 Hz and not 1.00 kHz, and 9999 keeps two decimals as 10.00 kHz. Halves go to the even
    // number, so 34.5 gives 34 and 35.5 gives 36.
    const struct
    {
        std::function<juce::String (double)> format;
        double value;
        const char* text;
    } cases[] = {
        { delayTime, 45, "45.0 ms" },
        { delayTime, 99.9, "99.9 ms" },
        { delayTime, 350, "350 ms" },
        { delayTime, 123.4, "123.4 ms" },
        { delayTime, 1000, "1.00 s" },
        { delayTime, 1500, "1.50 s" },
        { delayTime, 2000, "2.00 s" },
        { note, 5, "1/8" },
        { note, 13, "1 bar" },
        { note, 13.4, "1 bar" },
        { note, -1, "1/32" },
        { percent, 35, "35 %" },
        { percent, 34.5, "34 %" },
        { percent, 35.5, "36 %" },
        { tone, 0, "0" },
        { tone, 0.5, "0" },
        { tone, -0.5, "0" },
        { tone, 0.6, "+1 %" },
        { tone, 40, "+40 %" },
        { tone, -40, "-40 %" },
        { tone, -100, "-100 %" },
        { highPass, 20, "off" },
        { highPass, 20.5, "off" },
        { highPass, 20.6, "21 Hz" },
        { highPass, 120, "120 Hz" },
        { highPass, 999.6, "1000 Hz" },
        { highPass, 1200, "1.20 kHz" },
        { highPass, 2000, "2.00 kHz" },
        { lowPass, 500, "500 Hz" },
        { lowPass, 4500, "4.50 kHz" },
        { lowPass, 9999, "10.00 kHz" },
        { lowPass, 12500, "12.5 kHz" },
        { lowPass, 18999, "19.0 kHz" },
        { lowPass, 19000, "off" },
        { lowPass, 20000, "off" },
        { duckOrMotion, 0, "off" },
        { duckOrMotion, 1, "1 %" },
        { duckOrMotion, 100, "100 %" },
    };
    // The message gives the value alone; where formatters share one, as at 0, the expected text
    // tells them apart.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;

    // These are seconds, where delayTime above takes milliseconds.
    const struct
    {
        float seconds;
        const char* text;
    } times[] = {
        { 0.35f, "350 ms" }, { 0.0004f, "0 ms" }, { 0.9996f, "1000 ms" }, { 1.5f, "1.50 s" }, { 6.0f, "6.00 s" }
    };
    for (const auto& t : times)
        EXPECT_EQ (msText (t.seconds), t.text) << t.seconds;
}

TEST (ValueTexts, EachEchoKnobHasItsFormatAndTheOthersNone)
{
    EXPECT_EQ (valueText::forParameter ("lowpass") (19500.0), "off");
    EXPECT_EQ (valueText::forParameter ("mix") (30.0), "30 %");
    EXPECT_EQ (valueText::forParameter ("note") (8.0), "1/4");
    EXPECT_EQ (valueText::forParameter ("duck") (0.0), "off");
    EXPECT_EQ (valueText::forParameter ("motion") (40.0), "40 %");
    // Without a format the result tests false, so a caller has to check it before calling it.
    for (const char* id : { "sync", "stereo", "inGain", "outGain", "bypass", "unknown" })
        EXPECT_FALSE (valueText::forParameter (id)) << id;
}
