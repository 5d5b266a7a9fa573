#pragma once

// The two delay lines run side by side in the lanes of one SIMD register: lane 0 is the left
// line, lane 1 the right one, lanes 2 and 3 are unused. Every lane sees exactly the operations,
// in the same order, that a scalar implementation would perform, so results are bit-identical.
namespace echo::lanes
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int Int4 __attribute__ ((vector_size (16)));
// Eight samples of one line, for work that runs across time.
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int Int8 __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Float4 pair (float left, float right) noexcept { return Float4 { left, right, 0.0f, 0.0f }; }

[[gnu::always_inline]] inline Float4 swapped (Float4 x) noexcept { return __builtin_shufflevector (x, x, 1, 0, 2, 3); }

[[gnu::always_inline]] inline Float4 magnitude (Float4 x) noexcept
{
    return (Float4) ((Int4) x & 0x7fffffff);
}

// Whether lane 0 or lane 1 of a comparison is true.
[[gnu::always_inline]] inline bool eitherLane (Int4 mask) noexcept { return (mask[0] | mask[1]) != 0; }
} // namespace echo::lanes
