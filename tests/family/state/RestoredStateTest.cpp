#include "family/state/RestoredState.h"

#include <gtest/gtest.h>

// A preset's value is read as a restored state's is: a number at the start of the text counts,
// and text without one, or "nan", gives the parameter's fallback (its default, for a preset).
TEST (RestoredState, ValueInReadsALeadingNumberOrFallsBack)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "250", 250.0f }, { " 6.5 ms", 6.5f }, { "1e3", 1000.0f }, { "abc", 350.0f },
        { "", 350.0f },    { "nan", 350.0f },   { "-NaN", 350.0f }, { "- 1", 350.0f },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree document ("STATE");
        document.appendChild (
            juce::ValueTree ("PARAM").setProperty ("id", "time", nullptr).setProperty ("value", c.text, nullptr),
            nullptr);
        EXPECT_EQ (family::valueIn (document, "time", 350.0f), c.value) << c.text;
        EXPECT_EQ (family::valueIn (document, "feedback", 40.0f), 40.0f) << "a parameter the document lacks";
    }
}
