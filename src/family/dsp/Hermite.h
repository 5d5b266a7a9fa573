#pragma once

#include "family/dsp/Vectors.h"

namespace family::dsp
{
// The four-point, third-order Hermite (Catmull-Rom) interpolation between y0 and y1 at the
// fraction f, for one value or for lanes of them.
template <typename Value>
[[gnu::always_inline]] inline Value hermite (Value ym1, Value y0, Value y1, Value y2, Value f) noexcept
{
    const Value c = 0.5f * (y1 - ym1);
    const Value v = y0 - y1;
    const Value w = c + v;
    const Value a = w + v + 0.5f * (y2 - y0);
    const Value b = w + a;
    return ((a * f - b) * f + c) * f + y0;
}

// The Hermite interpolation for a group of samples, one per lane, at the indices and fractions
// given into a line stored with guard samples around it (`points[j + 1]` is the line's sample j,
// from one before its start to two past the last one read), so that no index needs wrapping. A
// group reading neighbouring points (a steady delay, and mostly a gliding one) loads them as four
// overlapping vectors.
template <typename Values, typename Indices>
[[gnu::always_inline]] inline Values interpolateGroup (const float* points, Indices i, Values f) noexcept
{
    constexpr int lanes = (int) (sizeof (Indices) / sizeof (int));
    Indices steps {};
    for (int lane = 0; lane < lanes; ++lane)
        steps[lane] = lane;
    const Indices apart = i - (i[0] + steps);
    bool neighbouring = true;
    if constexpr (lanes == 4 || lanes == 8)
    {
        // Folded in vectors: lane by lane, the test would take as many extractions as lanes.
        neighbouring = allZero (apart);
    }
    else
    {
        int spread = 0;
        for (int lane = 1; lane < lanes; ++lane)
            spread |= apart[lane];
        neighbouring = spread == 0;
    }

    Values ym1 {}, y0 {}, y1 {}, y2 {};
    if (neighbouring)
    {
        const float* p = points + i[0];
        ym1 = load<Values> (p);
        y0 = load<Values> (p + 1);
        y1 = load<Values> (p + 2);
        y2 = load<Values> (p + 3);
    }
    else
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const float* p = points + i[lane];
            ym1[lane] = p[0];
            y0[lane] = p[1];
            y1[lane] = p[2];
            y2[lane] = p[3];
        }
    }
    return hermite (ym1, y0, y1, y2, f);
}

} // namespace family::dsp
