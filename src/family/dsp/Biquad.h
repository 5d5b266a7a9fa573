#pragma once

#include <cmath>

namespace family::dsp
{
// A second-order section's coefficients, normalised so that a0 = 1.
template <typename Coefficient>
struct BiquadCoefficients
{
    Coefficient b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    template <typename Other>
    BiquadCoefficients<Other> as() const noexcept
    {
        return { (Other) b0, (Other) b1, (Other) b2, (Other) a1, (Other) a2 };
    }
};

// One sample through a second-order section in transposed direct form II, whose two state
// values stay small for any input, so single precision keeps low corners stable. Written once
// for scalars and vectors (each lane a channel of its own) so that every caller runs exactly
// the same operations in the same order.
template <typename Value, typename Coefficient>
[[gnu::always_inline]] inline Value biquad (Value x, Value& s1, Value& s2,
                                            const BiquadCoefficients<Coefficient>& c) noexcept
{
    const Value y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

// A second-order section with its state.
template <typename Value>
struct BiquadState
{
    Value s1 {}, s2 {};

    template <typename Coefficient>
    [[gnu::always_inline]] Value process (Value x, const BiquadCoefficients<Coefficient>& c) noexcept
    {
        return biquad (x, s1, s2, c);
    }
};

inline BiquadCoefficients<double> normalisedBiquad (double b0, double b1, double b2, double a0, double a1,
                                                    double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// The bilinear-transform high-pass and low-pass of the audio-EQ cookbook, at `w0` radians per
// sample, with `twoQ` = 2Q (√2 gives Butterworth). In double precision: the coefficients of
// low corners differ from 1 and -2 only far down their mantissas.
inline BiquadCoefficients<double> highPassBiquad (double w0, double twoQ) noexcept
{
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / twoQ;
    return normalisedBiquad ((1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0,
                             1.0 - alpha);
}

inline BiquadCoefficients<double> lowPassBiquad (double w0, double twoQ) noexcept
{
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / twoQ;
    return normalisedBiquad ((1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0,
                             1.0 - alpha);
}
// Butterworth sections at a corner in Hz, designed in double precision and run in single.
inline constexpr double butterworthTwoQ = 1.41421356;
inline constexpr double twoPiRadians = static_cast<double> (2 * 3.141592653589793238L);

inline BiquadCoefficients<float> butterworthHighPass (double frequency, double sampleRate) noexcept
{
    return highPassBiquad (twoPiRadians * frequency / sampleRate, butterworthTwoQ).as<float>();
}

inline BiquadCoefficients<float> butterworthLowPass (double frequency, double sampleRate) noexcept
{
    return lowPassBiquad (twoPiRadians * frequency / sampleRate, butterworthTwoQ).as<float>();
}
} // namespace family::dsp
