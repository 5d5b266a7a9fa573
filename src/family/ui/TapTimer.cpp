/*
 * Averages the spacings between taps in a small ring, which a restart empties by setting count and
 * next to zero together, so the filled slots run from index 0.
 */
#include "family/ui/TapTimer.h"

#include <algorithm>
#include <cmath>

namespace family
{
TapTimer::TapTimer (double shortestMs, double longestMs) noexcept : shortest (shortestMs), longest (longestMs) {}

void TapTimer::reset() noexcept
{
    count = next = 0;
    lastTap.reset();
}

// Needs count above zero, since it divides by it; tap() checks count or stores a spacing before
// calling.
double TapTimer::mean() const noexcept
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += intervals[(size_t) i];
    return sum / count;
}

std::optional<double> TapTimer::tap (double nowMs) noexcept
{
    // A clock that went back, or a pause: this tap is the first of a new count.
    if (! lastTap || nowMs < *lastTap || nowMs - *lastTap > restartAfterMs)
    {
        reset();
        lastTap = nowMs;
        return {};
    }
    const double interval = nowMs - *lastTap;
    lastTap = nowMs;
    // With a mean of 500 ms the limit is 200 ms, so a 720 ms spacing drops the old ones and stands
    // alone.
    if (count > 0 && std::abs (interval - mean()) > newTempoShare * mean())
        count = next = 0;
    intervals[(size_t) next] = interval;
    next = (next + 1) % intervalsAveraged;
    count = std::min (count + 1, intervalsAveraged);
    return std::clamp (mean(), shortest, longest);
}
} // namespace family
