#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// The numbers that make the echo what it is, each written once. The loop works with them, and the
// parameter table, the editor and its picture of the repeats read them here.
namespace echo
{
// What each line holds, and so the longest delay.
inline constexpr double lineSeconds = 6.0;

// The loop gain at 100 % feedback: below unity, so the repeats always die away.
inline constexpr float maxLoopGain = 0.95f;

// The loop gain of a "feedback" value in percent.
constexpr float loopGainOf (float feedbackPercent) noexcept
{
    return feedbackPercent < 0.0f ? 0.0f : std::min (feedbackPercent, 100.0f) * 0.01f * maxLoopGain;
}

// The loop's high-pass joins the path above this corner, the low-pass below this one: at the ends
// of their controls they are out of it.
inline constexpr float highPassInAboveHz = 20.5f;
inline constexpr float lowPassInBelowHz = 19000.0f;

enum class StereoMode
{
    stereo = 0,
    pingPong = 1,
    wide = 2,
    cross = 3
};

// The modes' names, in the order of the "stereo" parameter's choices.
inline constexpr std::array<const char*, 4> stereoModeNames { "Stereo", "Ping-pong", "Wide", "Cross" };

// The mode of a "stereo" choice index; out-of-range values take the nearest mode.
inline StereoMode stereoModeOf (float choice) noexcept
{
    return (StereoMode) std::clamp ((int) std::lround (choice), 0, (int) stereoModeNames.size() - 1);
}

// Wide mode shortens the left line's delay to this share of the right one's.
inline constexpr float wideLeftRatio = 0.75f;

constexpr float leftRatioOf (StereoMode mode) noexcept { return mode == StereoMode::wide ? wideLeftRatio : 1.0f; }
} // namespace echo
