#pragma once

#include <cmath>

namespace family::dsp
{
// A saturation that leaves a signal alone up to 0.5 and bends it above with a tanh knee that never
// reaches 1: a loop that feeds back through it cannot run away.
[[gnu::always_inline]] inline float softLimit (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (! (magnitude > 0.5f))
        return x;
    const float limited = 0.5f + 0.5f * tanhf (2.0f * (magnitude - 0.5f));
    return x < 0.0f ? -limited : limited;
}
} // namespace family::dsp
