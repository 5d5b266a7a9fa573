#include "echo/Engine.h"

#include "family/dsp/Multiversion.h"
#include "family/dsp/Ring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace echo
{
void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = (int) std::ceil (sampleRate * lineSeconds) + 8;
    for (auto& l : lines)
    {
        // Preparing again at the same rate only clears, with one call: the instrumented fuzzing build
        // would trace a loop at every sample.
        if (l.size() == (size_t) size)
            std::memset (l.data(), 0, l.size() * sizeof (float));
        else
            l.assign ((size_t) size, 0.0f);
    }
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
        using family::dsp::Float1, family::dsp::Int1;
        position (k, Int1 { writePos + k }, Float1 { delays[k] });
    }

    // Four samples at a time; a steady delay, and mostly a gliding one, reads neighbouring points.
    const auto wrap = [size] (int index) { return family::dsp::wrapOnce (index, size); };
    k = 0;
    for (; k + 4 <= length; k += 4)
    {
        Int4 i;
        Float4 f;
        __builtin_memcpy (&i, &indices[(std::size_t) k], sizeof (i));
        __builtin_memcpy (&f, &fractions[(std::size_t) k], sizeof (f));
        const Float4 result = interpolateGroup (data, size, i, f);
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
