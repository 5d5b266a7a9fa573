#pragma once

#include "family/dsp/Vectors.h"

#include <algorithm>

namespace family::dsp
{
// What one read of a block finds: whether it is exact silence (zeros of either sign throughout)
// and its largest magnitude. A sample that is not a number raises no peak, wherever it stands.
struct BlockLevel
{
    bool silent = true;
    float peak = 0.0f;
};

namespace detail
{
// The magnitudes of one vector of the block as integers, the vector copied on to each of the
// `copies` destinations (offset by `k`) on the way.
template <typename IntVector, int copies>
[[gnu::always_inline]] inline IntVector magnitudeBits (const float* x, float* const* to, int k) noexcept
{
    const auto v = load<IntVector> (x + k);
    for (int d = 0; d < copies; ++d)
        store (to[d] + k, v);
    return v & 0x7fffffff;
}

template <typename IntVector>
[[gnu::always_inline]] inline IntVector larger (IntVector a, IntVector b) noexcept
{
    return a > b ? a : b;
}

[[gnu::always_inline]] inline int largestLane (Int8 v) noexcept
{
    Int4 a = larger (lowHalf (v), highHalf (v));
    a = larger (a, __builtin_shufflevector (a, a, 2, 3, 0, 1));
    a = larger (a, __builtin_shufflevector (a, a, 1, 0, 3, 2));
    return a[0];
}

// The largest magnitude among the numbers, for a block that holds a not-a-number.
[[gnu::always_inline]] inline float largestNumber (const float* x, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int k = 0; k < numSamples; ++k)
    {
        const float m = magnitude (load<Float1> (x + k))[0];
        peak = m > peak ? m : peak;
    }
    return peak;
}

} // namespace detail

// The peak of a block whose largest magnitude, as bits (the largest `bits & 0x7fffffff` of its
// samples: see detail::levelOf), is `largestBits`. Above infinity's bits the block holds a
// not-a-number, which raises no peak: its numbers are read again for theirs.
[[gnu::always_inline]] inline float peakOfMagnitudeBits (int largestBits, const float* x, int numSamples) noexcept
{
    constexpr int infinityBits = 0x7f800000;
    if (largestBits > infinityBits)
        return detail::largestNumber (x, numSamples);
    float peak;
    __builtin_memcpy (&peak, &largestBits, sizeof (peak));
    return peak;
}

namespace detail
{
// One chain of integer maxima does for both: the magnitudes of floats that are not negative
// order as their bit patterns do, zero is the pattern 0, and every not-a-number lies above
// infinity's, so the largest pattern tells silence, the peak, or that the slow way must find it.
template <int copies>
[[gnu::always_inline]] inline BlockLevel levelOf (const float* x, int numSamples, float* const* to) noexcept
{
    // Two independent chains, so that no step waits on the one before.
    Int8 a {}, b {};
    int k = 0;
    for (; k + 16 <= numSamples; k += 16)
    {
        a = larger (a, magnitudeBits<Int8, copies> (x, to, k));
        b = larger (b, magnitudeBits<Int8, copies> (x, to, k + 8));
    }
    if (k + 8 <= numSamples)
    {
        a = larger (a, magnitudeBits<Int8, copies> (x, to, k));
        k += 8;
    }
    int largest = largestLane (larger (a, b));
    for (; k < numSamples; ++k)
        largest = std::max (largest, magnitudeBits<Int1, copies> (x, to, k)[0]);

    return { largest == 0, peakOfMagnitudeBits (largest, x, numSamples) };
}
} // namespace detail

// The largest magnitude of the samples it is shown, as bits (see peakOfMagnitudeBits): a block's
// level gathered as the block is written, so that no read of its own has to find it.
struct LargestMagnitude
{
    Int8 eight {};
    int one = 0;

    [[gnu::always_inline]] void take (Float8 v) noexcept { eight = detail::larger (eight, (Int8) v & 0x7fffffff); }
    [[gnu::always_inline]] void take (float x) noexcept
    {
        int bits;
        __builtin_memcpy (&bits, &x, sizeof (bits));
        one = std::max (one, bits & 0x7fffffff);
    }
    [[gnu::always_inline]] int bits() const noexcept { return std::max (one, detail::largestLane (eight)); }
};

// The level of a block in one read. Inlined into a function built for a wider vector unit
// (family/dsp/Multiversion.h), it reads a whole register at a time.
[[gnu::always_inline]] inline BlockLevel levelOf (const float* x, int numSamples) noexcept
{
    return detail::levelOf<0> (x, numSamples, nullptr);
}

// The same read, copying the block to `copyTo` on the way.
[[gnu::always_inline]] inline BlockLevel levelOfCopying (const float* x, int numSamples, float* copyTo) noexcept
{
    float* const to[] = { copyTo };
    return detail::levelOf<1> (x, numSamples, to);
}

// The same read, copying the block to two places on the way.
[[gnu::always_inline]] inline BlockLevel levelOfCopying (const float* x, int numSamples, float* copyTo,
                                                         float* alsoTo) noexcept
{
    float* const to[] = { copyTo, alsoTo };
    return detail::levelOf<2> (x, numSamples, to);
}
} // namespace family::dsp
