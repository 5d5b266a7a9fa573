#pragma once

#include <algorithm>
#include <cmath>

namespace family::dsp
{
struct ToneTiltCoefficients
{
    float low = 1.0f;    // both one-pole low-passes
    float high = 0.999f; // the one-pole high-pass
};

// A tilt of brightness by an amount from -1 to +1: below 0 the low-pass corner falls from 16 kHz
// towards 500 Hz, above 0 the high-pass corner rises from 20 Hz towards 1.5 kHz.
inline ToneTiltCoefficients toneTiltCoefficients (float amount, float sampleRate) noexcept
{
    constexpr float twoPi = 6.2831855f;
    const float lowCorner = amount >= 0.0f ? 16000.0f : 16000.0f * exp2f (-5.0f * powf (-amount, 0.8f));
    const float highCorner = amount <= 0.0f ? 20.0f : 20.0f * powf (75.0f, powf (amount, 0.7f));
    return { 1.0f - expf (-twoPi * std::min (lowCorner, 0.45f * sampleRate) / sampleRate),
             expf (-twoPi * highCorner / sampleRate) };
}

// The tilt itself: two one-pole low-passes, then a one-pole high-pass, with their state. Written
// once for scalars and vectors (each lane a channel of its own), so every caller runs exactly the
// same operations in the same order.
template <typename Value>
struct ToneTilt
{
    Value low1 {}, low2 {}, highIn {}, highOut {};

    [[gnu::always_inline]] Value process (Value x, const ToneTiltCoefficients& c) noexcept
    {
        low1 = low1 + c.low * (x - low1);
        low2 = low2 + c.low * (low1 - low2);
        highOut = c.high * (highOut + low2 - highIn);
        highIn = low2;
        return highOut;
    }
};
} // namespace family::dsp
