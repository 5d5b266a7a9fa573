#pragma once

#include "family/dsp/Vectors.h"

// A saturation for a feedback loop: each pass through it thickens a loud repeat a little more and
// never raises a quiet one, so the loop decays as its gain says however often it goes round.
//
// The curve is a cubic, u - (k/3) u³ on the input raised by a gain g (and brought back by 1/g),
// held at its top beyond the point where it stops rising (u = 1/sqrt(k), where its slope reaches
// 0, so the hold joins it smoothly). A cubic makes no harmonic above the third: a sound whose
// partials lie below a sixth of the rate (8 kHz at 48 kHz) comes out with nothing folded back at
// all, and above that what folds back is the third harmonic of a partial that high, small at the
// levels where such partials sit. Oversampling four times gave the same figure for the 5 kHz sine
// of the tests at six times the cost of the whole echo; this costs a few operations a sample, has
// no latency (the loop's delay stays exact without reading earlier) and no memory (nothing to
// restart when a line drops a value that is not a number).
//
// The gain at small signals is g / g = 1 at every amount: drive compresses the peaks and leaves
// the level of quiet signals as it is, so a loop's decay stays what its own gain makes it. The
// curve is odd, so it makes no DC for a loop to pile up (an even term would, and removing it
// takes a filter in the loop).
//
// Written once for scalars and vectors: every lane runs exactly the scalar operations in the same
// order, so a vector of lines and a scalar line give the same samples bit for bit.
namespace family::dsp
{
// The gain into the curve at full drive, where a sine at half of full scale (-6 dBFS) just reaches
// the curve's top: its peaks pressed flat, its fundamental 2.5 dB down, its third harmonic 19 dB
// under it.
inline constexpr float fullDriveGain = 2.0f;
// The largest magnitude the curve is given at the smallest amounts (and with no drive): far beyond
// any signal, and small enough that its cube stays a finite number, whatever a loop or a host sends.
inline constexpr float driveInputLimit = 1.0e6f;

// What the stage computes from the drive's amount, off the per-sample path. The curve of the
// comment above, written in the input's own terms: x - bend x³ with bend = (k/3) g², held beyond
// |x| = top = 1 / (g sqrt(k)), where its slope reaches 0.
struct DriveCoefficients
{
    float bend = 0.0f;
    float top = driveInputLimit;
};

// The coefficients for an amount from 0 (the identity, exactly) to 1 (full drive), with k = amount
// and g growing with it to fullDriveGain: low settings bend only the loudest peaks a little (at
// 20 % a sine at -6 dBFS has its third harmonic 44 dB under it, at 50 % 32 dB), and the curve
// moves continuously to the identity as the amount goes to 0, so a fade in or out never clicks. A
// square root and a division: cheap enough for every span in which the amount moves.
inline DriveCoefficients driveCoefficients (float amount) noexcept
{
    amount = amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f; // not a number gives 0
    DriveCoefficients c;
    if (amount == 0.0f)
        return c;
    const float gain = 1.0f + (fullDriveGain - 1.0f) * amount;
    c.bend = amount / 3.0f * (gain * gain);
    const float top = 1.0f / (gain * __builtin_sqrtf (amount));
    c.top = top < driveInputLimit ? top : driveInputLimit;
    return c;
}

// One sample (each lane a line of its own) through the curve. As x times a factor of at most 1,
// no sample comes out larger than it went in, to the last bit: a loop through the stage at unity
// gain cannot creep up by rounding.
template <typename V>
[[gnu::always_inline]] inline V drive (V x, const DriveCoefficients& c) noexcept
{
    const V top = V {} + c.top;
    // Comparisons rather than min and max: not a number goes through as it came, for the loop's own
    // check to find, and a lane-wise select gives each lane the scalar's bits.
    x = x > top ? top : x;
    x = x < -top ? -top : x;
    return x * (1.0f - c.bend * (x * x));
}

// A span of samples in place, eight at a time where the span allows, the rest one by one: the
// curve has no memory, so any grouping gives the same bits. The loop's spans hold both lines'
// samples side by side, which the stage treats alike.
[[gnu::always_inline]] inline void driveSpan (float* x, int count, const DriveCoefficients& c) noexcept
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
        store (x + k, drive (load<Float8> (x + k), c));
    for (; k < count; ++k)
        x[k] = drive (x[k], c);
}
} // namespace family::dsp
