#pragma once

namespace family::dsp
{
// The equal-power crossfade gains for mix values m from 0 to 1: wet = sin(m × π/2) and
// dry = cos(m × π/2), with m × π/2 rounded to single precision first. Each gain is within one
// unit in the last place of the exact value and nearly always the correctly rounded one, as
// the C library's are; unlike a library call per sample, a whole span is computed in vectors.
void equalPowerGains (const float* mix, float* wet, float* dry, int length) noexcept;
} // namespace family::dsp
