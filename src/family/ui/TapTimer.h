#pragma once

#include <array>
#include <optional>

namespace family
{
// Turns taps on a button into a time: the spacing of the last taps, averaged, within a range.
// The first tap only starts the count; every later one gives the mean of the last
// `intervalsAveraged` spacings. A tap after a pause longer than `restartAfterMs` starts the
// count again, and so does a spacing far from the mean so far (the player has moved to another
// tempo: the old taps would only hold the new time back). It reads no clock: the caller gives
// each tap's time, in milliseconds of any steady clock.
class TapTimer
{
public:
    static constexpr int intervalsAveraged = 4;
    static constexpr double restartAfterMs = 2000.0;
    // A spacing this far from the mean (as a share of it) begins a new mean.
    static constexpr double newTempoShare = 0.4;

    TapTimer (double shortestMs, double longestMs) noexcept;

    // The time the taps give so far, or nothing when this tap only starts the count.
    std::optional<double> tap (double nowMs) noexcept;
    // Forgets the taps: the next one starts the count.
    void reset() noexcept;

    int intervalsHeld() const noexcept { return count; }

private:
    double mean() const noexcept;

    double shortest, longest;
    std::array<double, intervalsAveraged> intervals {};
    int count = 0, next = 0; // intervals held, and where the next one goes
    std::optional<double> lastTap;
};
} // namespace family
