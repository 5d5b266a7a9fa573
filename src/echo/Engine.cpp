/*
 * Sizes and clears the two circular delay lines, reads single values from them, writes silence and
 * checks for it. prepare() must run first, since the rest index storage it allocates. Sample n of
 * a line sits at index n + 1, behind the leading guard.
 */
#include "echo/Engine.h"

#include "echo/Numbers.h"

#include "family/dsp/Multiversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace echo
{
void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = (int) std::ceil (sampleRate * echo::lineSeconds) + 8;
    const auto storedSize = (std::size_t) (1 + size + guardAfter);
    // Clearing covers the guards too, so they match the line without refreshGuards().
    for (auto& line : stored)
    {
        // Preparing again at the same rate only clears, with one call: the instrumented fuzzing build
        // would trace a loop at every sample.
        if (line.size() == storedSize)
            std::memset (line.data(), 0, line.size() * sizeof (float));
        else
            line.assign (storedSize, 0.0f);
    }
    writePos = 0;
}

float Engine::read (int lineIndex, float delay) const noexcept
{
    using family::dsp::Float1, family::dsp::Int1;
    return readAt (lineIndex, Int1 { writePos }, Float1 { delay })[0];
}

void Engine::writeSilence (int length) noexcept
{
    // storeRuns() splits the span at the line's end, so neither memset runs past it.
    storeRuns (length,
               [] (float* l, float* r, int, int run)
               {
                   std::memset (l, 0, (std::size_t) run * sizeof (float));
                   std::memset (r, 0, (std::size_t) run * sizeof (float));
               });
}

bool Engine::lastWrittenAreSilent (int length) const noexcept
{
    // The cap keeps start + size from falling below zero.
    const int count = std::min (length, size);
    // Negative when the span wraps: with size 100, writePos 10 and count 30 it is -20, so samples
    // 80 to 99 and 0 to 9 are checked.
    const int start = writePos - count;
    for (const auto& line : stored)
    {
        const float* samples = line.data() + 1;
        const bool silent = start >= 0
            ? family::dsp::isSilent (samples + start, count)
            : family::dsp::isSilent (samples + start + size, -start) && family::dsp::isSilent (samples, writePos);
        if (! silent)
            return false;
    }
    return true;
}

void Engine::refreshGuards() noexcept
{
    for (auto& line : stored)
    {
        line[0] = line[(std::size_t) size];
        std::memcpy (line.data() + 1 + size, line.data() + 1, (std::size_t) guardAfter * sizeof (float));
    }
}
} // namespace echo
