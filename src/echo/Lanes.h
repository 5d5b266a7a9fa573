#pragma once

#include "family/dsp/Vectors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The two delay lines run side by side in the lanes of one SIMD register: lane 0 is the left
// line, lane 1 the right one, lanes 2 and 3 are unused. Every lane sees exactly the operations,
// in the same order, that a scalar implementation would perform, so results are bit-identical.
namespace echo::lanes
{
using family::dsp::Float4;
using family::dsp::Int4;
// Eight samples of one line, for work that runs across time.
using family::dsp::Float8;
using family::dsp::Int8;
using family::dsp::magnitude;

// A span's samples of both lines are kept side by side, left then right, sample after sample:
// the recursion then takes and gives each sample's pair in one 64-bit move, where two separate
// arrays cost an insertion going in and an extraction coming out, on every sample.
[[gnu::always_inline]] inline Float4 loadPair (const float* pairs) noexcept
{
#if defined(__SSE2__)
    // The load that zeroes the upper lanes itself: the generic form adds a move to zero them.
    return (Float4) _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs)));
#else
    typedef float Float2 __attribute__ ((vector_size (8)));
    return __builtin_shufflevector (family::dsp::load<Float2> (pairs), Float2 {}, 0, 1, 2, 3);
#endif
}

[[gnu::always_inline]] inline void storePair (float* pairs, Float4 x) noexcept
{
    family::dsp::store (pairs, __builtin_shufflevector (x, x, 0, 1));
}

// Eight samples of each line, stored as their eight pairs.
[[gnu::always_inline]] inline void storePairs (float* pairs, Float8 left, Float8 right) noexcept
{
    family::dsp::store (pairs, __builtin_shufflevector (left, right, 0, 8, 1, 9, 2, 10, 3, 11));
    family::dsp::store (pairs + 8, __builtin_shufflevector (left, right, 4, 12, 5, 13, 6, 14, 7, 15));
}

// The eight pairs from `pairs` on, as each line's eight samples.
struct EightOfEach
{
    Float8 left, right;
};
[[gnu::always_inline]] inline EightOfEach loadPairs (const float* pairs) noexcept
{
    // Within each half of the vectors first, then the halves in order: four shuffles in all.
    typedef double Double4 __attribute__ ((vector_size (32)));
    const auto a = family::dsp::load<Float8> (pairs), b = family::dsp::load<Float8> (pairs + 8);
    const auto left = (Double4) __builtin_shufflevector (a, b, 0, 2, 8, 10, 4, 6, 12, 14);
    const auto right = (Double4) __builtin_shufflevector (a, b, 1, 3, 9, 11, 5, 7, 13, 15);
    return { (Float8) __builtin_shufflevector (left, left, 0, 2, 1, 3),
             (Float8) __builtin_shufflevector (right, right, 0, 2, 1, 3) };
}
} // namespace echo::lanes
