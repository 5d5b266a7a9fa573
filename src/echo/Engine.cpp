#include "echo/Engine.h"

#include <cmath>

namespace echo
{
void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = (int) std::ceil (sampleRate * lineSeconds) + 8;
    for (auto& l : lines)
        l.assign ((size_t) size, 0.0f);
    writePos = 0;
}
void Engine::readAhead (int lineIndex, const float* delays, float* out, int length) const noexcept
{
    using namespace lanes;
    const float* data = lines[(std::size_t) lineIndex].data();
    const Int4 steps { 0, 1, 2, 3 };

    // Four samples at a time: each lane is one sample, computed exactly as read() would.
    int k = 0;
    for (; k + 4 <= length; k += 4)
    {
        Int4 slot = writePos + k + steps;
        slot = slot >= size ? slot - size : slot;
        Float4 delay;
        __builtin_memcpy (&delay, delays + k, sizeof (Float4));

        Float4 pos = __builtin_convertvector (slot, Float4) - delay;
        pos = pos < 0.0f ? pos + (float) size : pos;
        const Int4 i = __builtin_convertvector (pos, Int4);
        const Float4 f = pos - __builtin_convertvector (i, Float4);

        // At a steady delay the four samples read neighbouring points: four overlapping loads.
        Float4 ym1, y0, y1, y2;
        const Int4 apart = i - (i[0] + steps);
        if ((apart[1] | apart[2] | apart[3]) == 0 && (unsigned) (i[0] - 1) < (unsigned) (size - 6))
        {
            const float* p = data + i[0];
            __builtin_memcpy (&ym1, p - 1, sizeof (Float4));
            __builtin_memcpy (&y0, p, sizeof (Float4));
            __builtin_memcpy (&y1, p + 1, sizeof (Float4));
            __builtin_memcpy (&y2, p + 2, sizeof (Float4));
        }
        else
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                ym1[lane] = data[wrap (i[lane] - 1)];
                y0[lane] = data[wrap (i[lane])];
                y1[lane] = data[wrap (i[lane] + 1)];
                y2[lane] = data[wrap (i[lane] + 2)];
            }
        }

        const Float4 result = hermite (ym1, y0, y1, y2, f);
        __builtin_memcpy (out + k, &result, sizeof (Float4));
    }

    for (; k < length; ++k)
    {
        const int slot = writePos + k;
        out[k] = readFrom (lineIndex, slot >= size ? slot - size : slot, delays[k]);
    }
}
} // namespace echo
