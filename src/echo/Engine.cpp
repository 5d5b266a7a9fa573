#include "echo/Engine.h"

#include "family/WidestVectors.h"

#include <algorithm>
#include <array>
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
namespace
{
// What read() gives at each slot from `writePos` on for the delays given; the lines do not change
// meanwhile. Positions, fractions and interpolation are each computed as read() computes them.
FAMILY_ALL_REGISTERS
void readSpan (const float* data, int size, int writePos, const float* delays, float* out, int length) noexcept
{
    using namespace lanes;
    alignas (16) std::array<int, Engine::maxReadAhead> indices;
    alignas (16) std::array<float, Engine::maxReadAhead> fractions;
    const auto position = [&] (int k, auto slot, auto delay)
    {
        slot = slot < size ? slot : slot - size;
        auto pos = __builtin_convertvector (slot, decltype (delay)) - delay;
        pos = pos < 0.0f ? pos + (float) size : pos;
        const auto i = __builtin_convertvector (pos, decltype (slot));
        const auto f = pos - __builtin_convertvector (i, decltype (delay));
        __builtin_memcpy (&indices[(std::size_t) k], &i, sizeof (i));
        __builtin_memcpy (&fractions[(std::size_t) k], &f, sizeof (f));
    };
    int k = 0;
    for (; k + 4 <= length; k += 4)
    {
        Float4 delay;
        __builtin_memcpy (&delay, delays + k, sizeof (delay));
        position (k, writePos + k + Int4 { 0, 1, 2, 3 }, delay);
    }
    for (; k < length; ++k)
    {
        typedef int Int1 __attribute__ ((vector_size (4)));
        typedef float Float1 __attribute__ ((vector_size (4)));
        position (k, Int1 { writePos + k }, Float1 { delays[k] });
    }

    // Where the four samples of a group read neighbouring points, away from the ends of the line
    // (always at a steady delay, mostly while it glides), they load as four overlapping vectors.
    const auto wrap = [size] (int index) { return index < 0 ? index + size : (index >= size ? index - size : index); };
    k = 0;
    for (; k + 4 <= length; k += 4)
    {
        Int4 i;
        Float4 f, ym1 {}, y0 {}, y1 {}, y2 {};
        __builtin_memcpy (&i, &indices[(std::size_t) k], sizeof (i));
        __builtin_memcpy (&f, &fractions[(std::size_t) k], sizeof (f));
        const Int4 apart = i - (i[0] + Int4 { 0, 1, 2, 3 });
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
        __builtin_memcpy (out + k, &result, sizeof (result));
    }
    for (; k < length; ++k)
    {
        const int i = indices[(std::size_t) k];
        out[k] = hermite (data[wrap (i - 1)], data[wrap (i)], data[wrap (i + 1)], data[wrap (i + 2)],
                          fractions[(std::size_t) k]);
    }
}
} // namespace

void Engine::readAhead (int lineIndex, const float* delays, float* out, int length) const noexcept
{
    readSpan (lines[(std::size_t) lineIndex].data(), size, writePos, delays, out, length);
}

void Engine::readAhead (int lineIndex, int offset, const float* delays, float* out, int length) const noexcept
{
    readSpan (lines[(std::size_t) lineIndex].data(), size, (writePos + offset) % size, delays, out, length);
}
} // namespace echo
