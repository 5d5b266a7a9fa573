#pragma once

// The vector types the family's signal code is written in. They are the compilers' generic
// vectors: every operation acts lane by lane with exactly the rounding of the scalar operation,
// so code written once over `float` and over these types gives bit-identical results, and the
// compiler maps them onto whatever vector unit the build targets.
#if ! (defined(__GNUC__) || defined(__clang__))
#error "The family's signal code is written in GCC/Clang vector extensions: build with GCC or Clang."
#endif

namespace family::dsp
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int Int4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int Int8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));
typedef int Int16 __attribute__ ((vector_size (64)));
typedef double Double4 __attribute__ ((vector_size (32)));
// One lane: lets a vector algorithm finish the remainder of a span with the same code.
typedef float Float1 __attribute__ ((vector_size (4)));
typedef int Int1 __attribute__ ((vector_size (4)));

// The integer vector with the float vector's shape, for bit operations and comparison masks.
// clang-format off
template <typename FloatVector> struct IntLanes;
template <> struct IntLanes<Float1> { using type = Int1; };
template <> struct IntLanes<Float4> { using type = Int4; };
template <> struct IntLanes<Float8> { using type = Int8; };
template <> struct IntLanes<Float16> { using type = Int16; };
// clang-format on

// |x| by clearing the sign bits: one instruction for a whole vector, where a library call or a
// comparison would take several, and exact for every value, not-a-number included.
template <typename FloatVector>
[[gnu::always_inline]] inline FloatVector magnitude (FloatVector x) noexcept
{
    using Ints = typename IntLanes<FloatVector>::type;
    return (FloatVector) ((Ints) x & 0x7fffffff);
}

// An unaligned load of a whole vector from a sample buffer. A typed load, not a memcpy: in a
// function built for another vector unit (a target attribute), GCC copies a memcpy in the
// default unit's 16-byte pieces through the stack, and the wider load then waits on them.
template <typename Vector, typename Scalar>
[[gnu::always_inline]] inline Vector load (const Scalar* from) noexcept
{
    typedef Vector Unaligned __attribute__ ((aligned (alignof (Scalar)), may_alias));
    return *reinterpret_cast<const Unaligned*> (from);
}

// The lower and the upper four of eight lanes, for reductions that fold a vector onto itself.
[[gnu::always_inline]] inline Int4 lowHalf (Int8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline Int4 highHalf (Int8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

// Whether every lane is zero: the halves ORed together down to four lanes, in vectors, where
// eight lanes taken one by one would be eight extractions.
[[gnu::always_inline]] inline bool allZero (Int4 v) noexcept
{
    // As two 64-bit halves: two extractions where four lanes would take four.
    typedef long long Long2 __attribute__ ((vector_size (16)));
    const auto halves = (Long2) v;
    return (halves[0] | halves[1]) == 0;
}

[[gnu::always_inline]] inline bool allZero (Int8 v) noexcept { return allZero (lowHalf (v) | highHalf (v)); }

// Whether every sample is exactly zero (either sign): the bits of the span ORed together eight
// lanes at a time, with no branch per sample. Inlined into a function built for a wider vector
// unit (family/dsp/Multiversion.h), it reads a whole vector register at a time. (Eight lanes at
// most: GCC passes wider generic vectors through the stack on units without them.)
[[gnu::always_inline]] inline bool isSilent (const float* x, int numSamples) noexcept
{
    // Sound nearly always shows in its first samples: a busy block is told at once.
    if (numSamples >= 8 && ! allZero (load<Int8> (x) & 0x7fffffff))
        return false;
    // Two independent chains of ORs, so that each load need not wait for the last one's result.
    Int8 a {}, b {};
    int k = 0;
    for (; k + 16 <= numSamples; k += 16)
    {
        a |= load<Int8> (x + k);
        b |= load<Int8> (x + k + 8);
    }
    Int4 rest {};
    for (; k + 4 <= numSamples; k += 4)
        rest |= load<Int4> (x + k);
    for (; k < numSamples; ++k)
        rest[0] |= load<Int1> (x + k)[0];
    return allZero ((a | b) & 0x7fffffff) && allZero (rest & 0x7fffffff);
}

// The matching unaligned store.
template <typename Vector, typename Scalar>
[[gnu::always_inline]] inline void store (Scalar* to, Vector v) noexcept
{
    typedef Vector Unaligned __attribute__ ((aligned (alignof (Scalar)), may_alias));
    *reinterpret_cast<Unaligned*> (to) = v;
}
} // namespace family::dsp
