#pragma once

#include "echo/Lanes.h"
#include "family/dsp/Ring.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace echo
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

// The Hermite interpolation for a group of samples of one line (`data`, `size` long) at the
// indices and fractions given, one sample per lane, as read() computes each: where the group
// reads neighbouring points away from the ends of the line, they load as overlapping vectors.
template <typename Values, typename Indices>
[[gnu::always_inline]] inline Values interpolateGroup (const float* data, int size, Indices i, Values f) noexcept
{
    constexpr int lanes = (int) (sizeof (Indices) / sizeof (int));
    Indices steps {};
    for (int lane = 0; lane < lanes; ++lane)
        steps[lane] = lane;
    const Indices apart = i - (i[0] + steps);
    int spread = 0;
    for (int lane = 1; lane < lanes; ++lane)
        spread |= apart[lane];

    Values ym1 {}, y0 {}, y1 {}, y2 {};
    if (spread == 0 && (unsigned) (i[0] - 1) < (unsigned) (size - lanes - 2))
    {
        const float* p = data + i[0];
        __builtin_memcpy (&ym1, p - 1, sizeof (Values));
        __builtin_memcpy (&y0, p, sizeof (Values));
        __builtin_memcpy (&y1, p + 1, sizeof (Values));
        __builtin_memcpy (&y2, p + 2, sizeof (Values));
    }
    else
    {
        using family::dsp::wrapOnce;
        for (int lane = 0; lane < lanes; ++lane)
        {
            ym1[lane] = data[wrapOnce (i[lane] - 1, size)];
            y0[lane] = data[wrapOnce (i[lane], size)];
            y1[lane] = data[wrapOnce (i[lane] + 1, size)];
            y2[lane] = data[wrapOnce (i[lane] + 2, size)];
        }
    }
    return hermite (ym1, y0, y1, y2, f);
}

// The two delay lines (left and right) with their shared write position and the four-point
// Hermite read. Lines are allocated only by prepare(), never on the audio thread.
class Engine
{
public:
    static constexpr double lineSeconds = 6.0;
    // The most samples readAhead() gives at once.
    static constexpr int maxReadAhead = 64;

    void prepare (double newSampleRate);

    bool isPrepared() const noexcept { return ! lines[0].empty(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getSize() const noexcept { return size; }
    int getWritePos() const noexcept { return writePos; }
    const std::vector<float>& line (int index) const noexcept { return lines[(std::size_t) index]; }

    // The value of a line `delay` samples (may be fractional) before the current write slot.
    [[gnu::always_inline]] float read (int lineIndex, float delay) const noexcept
    {
        return readFrom (lineIndex, writePos, delay);
    }

    // The values that read() will give on each of the next `length` samples for the delays given,
    // while the line is written meanwhile: valid when every delay exceeds length + 1, so that no
    // value read is one written during those samples. At most maxReadAhead samples.
    void readAhead (int lineIndex, const float* delays, float* out, int length) const noexcept;

    // The same, `offset` samples further on (the samples in between not written yet).
    void readAhead (int lineIndex, int offset, const float* delays, float* out, int length) const noexcept;

    // What read() gives on eight consecutive samples from `slot` on (which may lie past the end
    // of the line, as the write position will be), all `delay` samples back.
    [[gnu::always_inline]] void readEight (int lineIndex, int slot, float delay, float* out) const noexcept
    {
        using namespace lanes;
        const Int8 steps { 0, 1, 2, 3, 4, 5, 6, 7 };
        Int8 slots = slot + steps;
        slots = slots >= size ? slots - size : slots;
        Float8 pos = __builtin_convertvector (slots, Float8) - delay;
        pos = pos < 0.0f ? pos + (float) size : pos;
        const Int8 i = __builtin_convertvector (pos, Int8);
        const Float8 f = pos - __builtin_convertvector (i, Float8);

        const Float8 result = interpolateGroup (lines[(std::size_t) lineIndex].data(), size, i, f);
        __builtin_memcpy (out, &result, sizeof (Float8));
    }

    // Both lines at once: lane 0 reads the left line `delays[0]` samples back, lane 1 the right
    // line `delays[1]` samples back, each exactly as read() does.
    [[gnu::always_inline]] lanes::Float4 readBoth (lanes::Float4 delays) const noexcept
    {
        using namespace lanes;
        Float4 pos = (float) writePos - delays;
        // A delay never exceeds the line, so one wrap brings every position into range.
        pos = pos < 0.0f ? pos + (float) size : pos;
        const Int4 i = __builtin_convertvector (pos, Int4);
        const Float4 f = pos - __builtin_convertvector (i, Float4);

        // Each lane's four points are neighbours in its line: load them as one vector per line
        // and transpose, so lane 0 of each point comes from the left line and lane 1 from the right.
        Float4 left, right;
        if ((unsigned) (i[0] - 1) < (unsigned) (size - 3) && (unsigned) (i[1] - 1) < (unsigned) (size - 3))
        {
            __builtin_memcpy (&left, lines[0].data() + i[0] - 1, sizeof (Float4));
            __builtin_memcpy (&right, lines[1].data() + i[1] - 1, sizeof (Float4));
        }
        else
        {
            left = pointsAround (0, i[0]);
            right = pointsAround (1, i[1]);
        }
        const Float4 low = __builtin_shufflevector (left, right, 0, 4, 1, 5);
        const Float4 high = __builtin_shufflevector (left, right, 2, 6, 3, 7);
        const Float4 ym1 = low;
        const Float4 y0 = __builtin_shufflevector (low, low, 2, 3, 2, 3);
        const Float4 y1 = high;
        const Float4 y2 = __builtin_shufflevector (high, high, 2, 3, 2, 3);
        return hermite (ym1, y0, y1, y2, f);
    }

    // Stores `length` samples in each line and moves on.
    [[gnu::always_inline]] void writeSpan (const float* left, const float* right, int length) noexcept
    {
        for (int done = 0; done < length;)
        {
            const int run = std::min (length - done, size - writePos);
            float* l = lines[0].data() + writePos;
            float* r = lines[1].data() + writePos;
            for (int k = 0; k < run; ++k)
                l[k] = left[done + k];
            for (int k = 0; k < run; ++k)
                r[k] = right[done + k];
            done += run;
            writePos += run;
            if (writePos == size)
                writePos = 0;
        }
    }

    // Stores one sample in each line and moves on to the next slot.
    [[gnu::always_inline]] void write (float left, float right) noexcept
    {
        lines[0][(std::size_t) writePos] = left;
        lines[1][(std::size_t) writePos] = right;
        if (++writePos == size)
            writePos = 0;
    }

private:
    // The value `delay` samples before the slot `from`, by the four-point Hermite interpolator.
    [[gnu::always_inline]] float readFrom (int lineIndex, int from, float delay) const noexcept
    {
        float pos = (float) from - delay;
        while (pos < 0.0f)
            pos += (float) size;

        const int i = (int) pos;
        const float f = pos - (float) i;
        const float* data = lines[(std::size_t) lineIndex].data();

        return hermite (data[wrap (i - 1)], data[wrap (i)], data[wrap (i + 1)], data[wrap (i + 2)], f);
    }

    // The four points around index i, wrapped at the ends of the line.
    lanes::Float4 pointsAround (int lineIndex, int i) const noexcept
    {
        const float* data = lines[(std::size_t) lineIndex].data();
        return lanes::Float4 { data[wrap (i - 1)], data[wrap (i)], data[wrap (i + 1)], data[wrap (i + 2)] };
    }

    // Indices stay within one line length of the valid range, so one correction suffices.
    int wrap (int index) const noexcept { return family::dsp::wrapOnce (index, size); }

    double sampleRate = 48000.0;
    int size = 1;
    int writePos = 0;
    std::array<std::vector<float>, 2> lines;
};
} // namespace echo
