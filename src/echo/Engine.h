#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace echo
{
// The two delay lines (left and right) with their shared write position and the four-point
// Hermite read. Lines are allocated only by prepare(), never on the audio thread.
class Engine
{
public:
    static constexpr double lineSeconds = 6.0;

    void prepare (double newSampleRate);

    bool isPrepared() const noexcept { return ! lines[0].empty(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getSize() const noexcept { return size; }
    int getWritePos() const noexcept { return writePos; }
    const std::vector<float>& line (int index) const noexcept { return lines[(std::size_t) index]; }

    // The value of a line `delay` samples (may be fractional) before the current write slot.
    float read (int lineIndex, float delay) const noexcept
    {
        float pos = (float) writePos - delay;
        while (pos < 0.0f)
            pos += (float) size;

        const int i = (int) pos;
        const float f = pos - (float) i;
        const float* data = lines[(std::size_t) lineIndex].data();

        const float ym1 = data[wrap (i - 1)];
        const float y0 = data[wrap (i)];
        const float y1 = data[wrap (i + 1)];
        const float y2 = data[wrap (i + 2)];

        const float c = 0.5f * (y1 - ym1);
        const float v = y0 - y1;
        const float w = c + v;
        const float a = w + v + 0.5f * (y2 - y0);
        const float b = w + a;
        return ((a * f - b) * f + c) * f + y0;
    }

    // Stores one sample in each line and moves on to the next slot.
    void write (float left, float right) noexcept
    {
        lines[0][(std::size_t) writePos] = left;
        lines[1][(std::size_t) writePos] = right;
        if (++writePos == size)
            writePos = 0;
    }

private:
    // Indices stay within one line length of the valid range, so one correction suffices.
    int wrap (int index) const noexcept
    {
        if (index < 0)
            return index + size;
        if (index >= size)
            return index - size;
        return index;
    }

    double sampleRate = 48000.0;
    int size = 1;
    int writePos = 0;
    std::array<std::vector<float>, 2> lines;
};
} // namespace echo
