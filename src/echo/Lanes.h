#pragma once

#include "family/dsp/Vectors.h"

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

[[gnu::always_inline]] inline Float4 pair (float left, float right) noexcept
{
    return Float4 { left, right, 0.0f, 0.0f };
}
} // namespace echo::lanes
