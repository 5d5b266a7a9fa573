/*
 * Checks a timer that turns taps, given as clock times in milliseconds, into the mean of up to
 * four recent spacings. Because the tests pass the times in, they need no real clock. A first tap,
 * too long a pause or a clock that goes back gives nothing and starts the count again, while a
 * result outside the timer's range is brought to its nearer end.
 */
#include "family/ui/TapTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Negative, so it cannot be taken for a time: the ranges below start at 1.
constexpr double none = -1.0; // the tap only starts the count
} // namespace

// Each case: the times of the taps (ms) and what each tap gives, in a time's range.
TEST (TapTimer, TimesFromTheSpacingOfTheLastTaps)
{
    // In the case of the last four spacings, 400, 400, 400 and 550 add up to 1750, a mean of
    // 437.5. Spacings of 500 and 690 still average, to 595, but 500 after 1000 replaces the old
    // mean.
    const struct
    {
        const char* what;
        double shortest, longest;
        std::vector<double> taps, gives;
    } cases[] = {
        { "one tap", 1, 2000, { 100 }, { none } },
        { "two taps", 1, 2000, { 100, 600 }, { none, 500 } },
        { "a steady hand, averaged", 1, 2000, { 0, 480, 980, 1500, 2000 }, { none, 480, 490, 500, 500 } },
        { "only the last four spacings",
          1,
          2000,
          { 0, 400, 800, 1200, 1600, 2150 },
          { none, 400, 400, 400, 400, 437.5 } },
        { "another tempo starts a new mean", 1, 2000, { 0, 1000, 1500, 2000 }, { none, 1000, 500, 500 } },
        { "within the jitter of a hand", 1, 2000, { 0, 500, 1190 }, { none, 500, 595 } },
        { "closer than the shortest time", 1, 2000, { 0, 0.25 }, { none, 1 } },
        { "the longest spacing still counts", 1, 2000, { 0, 2000 }, { none, 2000 } },
        { "slower than the longest time", 1, 1000, { 0, 1500 }, { none, 1000 } },
        { "a pause starts again", 1, 2000, { 0, 500, 2500.5, 2900.5 }, { none, 500, none, 400 } },
        { "the clock going back starts again", 1, 2000, { 1000, 500, 900 }, { none, none, 400 } },
    };
    for (const auto& c : cases)
    {
        family::TapTimer timer (c.shortest, c.longest);
        ASSERT_EQ (c.taps.size(), c.gives.size()) << c.what;
        for (size_t i = 0; i < c.taps.size(); ++i)
        {
            const auto given = timer.tap (c.taps[i]);
            if (c.gives[i] == none)
                EXPECT_FALSE (given.has_value()) << c.what << ", tap " << i;
            else
            {
                // Stops the test here, as the next line dereferences the result.
                ASSERT_TRUE (given.has_value()) << c.what << ", tap " << i;
                EXPECT_DOUBLE_EQ (*given, c.gives[i]) << c.what << ", tap " << i;
            }
        }
    }
}

TEST (TapTimer, ResetForgetsTheTaps)
{
    family::TapTimer timer (1, 2000);
    timer.tap (0);
    timer.tap (300);
    timer.reset();
    EXPECT_EQ (timer.intervalsHeld(), 0);
    // Were the tap at 300 still remembered, this one would give a time.
    EXPECT_FALSE (timer.tap (600).has_value());
    EXPECT_DOUBLE_EQ (timer.tap (1400).value_or (0.0), 800.0) << "nothing of the taps before";
}
