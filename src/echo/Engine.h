#pragma once

#include "echo/Lanes.h"
#include "family/dsp/Hermite.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace echo
{
using family::dsp::hermite;
using family::dsp::interpolateGroup;

// The two delay lines (left and right) with their shared write position and the four-point
// Hermite read. Each line is stored with guard samples around it: a copy of its last sample
// before it and of its first `guardAfter` after it, kept up to date by every write, so that
// reads never wrap. Lines are allocated only by prepare(), never on the audio thread. That is all
// it holds: the loop around the lines (Loop.h) takes it as `lines`.
class Engine
{
public:
    // The Hermite read of the line's last sample takes two past its end, and a position just
    // below zero that rounds up to the line's length when wrapped takes three. (A group's
    // overlapping loads never reach further: positions wrap lane by lane, so a group that would
    // is not one of neighbouring points.)
    static constexpr int guardAfter = 3;

    void prepare (double newSampleRate);

    bool isPrepared() const noexcept { return ! stored[0].empty(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getSize() const noexcept { return size; }
    int getWritePos() const noexcept { return writePos; }

    // A line's samples, without the guard samples.
    struct LineView
    {
        const float* first;
        std::size_t count;
        const float* begin() const noexcept { return first; }
        const float* end() const noexcept { return first + count; }
        std::size_t size() const noexcept { return count; }
        float operator[] (std::size_t index) const noexcept { return first[index]; }
    };
    LineView line (int index) const noexcept { return { stored[(std::size_t) index].data() + 1, (std::size_t) size }; }

    // The value of a line `delay` samples (may be fractional) before the current write slot.
    float read (int lineIndex, float delay) const noexcept;

    // The values that read() will give on each of the next `length` samples for the delays given,
    // while the line is written meanwhile: valid when every delay exceeds length + 1, so that no
    // value read is one written during those samples. Built into each vector unit's loop that calls it.
    [[gnu::always_inline]] void readAhead (int lineIndex, const float* delays, float* out, int length) const noexcept
    {
        // Eight samples at a time; a steady delay, and mostly a gliding one, reads neighbouring points.
        using namespace lanes;
        const Int8 steps { 0, 1, 2, 3, 4, 5, 6, 7 };
        int k = 0;
        for (; k + 8 <= length; k += 8)
            family::dsp::store (out + k,
                                readAt (lineIndex, writePos + k + steps, family::dsp::load<Float8> (delays + k)));
        using family::dsp::Float1, family::dsp::Int1;
        for (; k < length; ++k)
            out[k] = readAt (lineIndex, Int1 { writePos + k }, Float1 { delays[k] })[0];
    }

    // What read() gives on eight consecutive samples from `slot` on (which may lie past the end
    // of the line, as the write position will be), all `delay` samples back.
    [[gnu::always_inline]] void readEight (int lineIndex, int slot, float delay, float* out) const noexcept
    {
        readEight (lineIndex, slot, delay - lanes::Float8 {}, out);
    }

    // The same, each of the eight samples at a delay of its own.
    [[gnu::always_inline]] void readEight (int lineIndex, int slot, lanes::Float8 delays, float* out) const noexcept
    {
        using namespace lanes;
        const Int8 steps { 0, 1, 2, 3, 4, 5, 6, 7 };
        family::dsp::store (out, readAt (lineIndex, slot + steps, delays));
    }

    // The reads at one delay of the next `count` slots, when their positions, worked out as each
    // lane would, lie exactly one apart: while they stay in one binade below 2^23, where every
    // slot is a whole number of twice its step (ties round alike), they share one fraction and
    // read neighbouring points, so no lane's position need be worked out again.
    struct SteadyRead
    {
        bool valid = false;
        const float* points = nullptr; // the points of the first slot's read
        lanes::Float8 fraction {};
    };
    SteadyRead steadyRead (int lineIndex, float delay, int count) const noexcept
    {
        const int last = writePos + count - 1;
        const float start = (float) writePos - delay, end = (float) last - delay;
        if (count < 1 || last >= size || ! (start >= 0.0f) || ! (end < 0x1p23f) || binade (start) != binade (end))
            return {};
        const int i = (int) start;
        return { true, stored[(std::size_t) lineIndex].data() + i, (start - (float) i) - lanes::Float8 {} };
    }

    // What readEight() gives at that delay for the eight slots from `ahead` past the first.
    [[gnu::always_inline]] static void readEight (const SteadyRead& read, int ahead, float* out) noexcept
    {
        using family::dsp::load;
        using lanes::Float8;
        const float* p = read.points + ahead;
        family::dsp::store (out,
                            hermite (load<Float8> (p), load<Float8> (p + 1), load<Float8> (p + 2), load<Float8> (p + 3),
                                     read.fraction));
    }

    // Stores `length` samples in each line, given as pairs (see Lanes.h), and moves on.
    [[gnu::always_inline]] void writePairs (const float* pairs, int length) noexcept
    {
        storeRuns (
            length, [pairs](float* l, float* r, int done, int run) __attribute__ ((always_inline)) {
                const float* from = pairs + 2 * done;
                int k = 0;
                for (; k + 8 <= run; k += 8)
                {
                    const auto eight = lanes::loadPairs (from + 2 * k);
                    family::dsp::store (l + k, eight.left);
                    family::dsp::store (r + k, eight.right);
                }
                for (; k < run; ++k)
                {
                    l[k] = from[2 * k];
                    r[k] = from[2 * k + 1];
                }
            });
    }

    // Stores `length` zeros in each line and moves on.
    void writeSilence (int length) noexcept;

    // Moves on by `length` samples without storing anything: for lines that hold only silence,
    // which storing more silence would leave as they are.
    void skipSilence (int length) noexcept { writePos = (int) (((long long) writePos + length) % size); }

    // Whether the last `length` samples stored in each line (all of them, for a length past the
    // line's) are all exactly zero.
    bool lastWrittenAreSilent (int length) const noexcept;

    // Stores one sample in each line and moves on to the next slot.
    void write (float left, float right) noexcept
    {
        storeRuns (1,
                   [left, right] (float* l, float* r, int, int)
                   {
                       *l = left;
                       *r = right;
                   });
    }

    // Asks for the memory that the next `length` slots will be written to, and read from at
    // these delays, to be brought in while other work goes on: the lines are megabytes long, and
    // what a slot holds was last touched seconds ago (the reads, the delay ago). A hint only, for
    // the first 64 slots at most: further on, the processor's own prefetching has caught on to
    // the block's runs through the lines, and asking for more measured slower.
    [[gnu::always_inline]] void prefetchNext (int length, float leftDelay, float rightDelay) const noexcept
    {
        constexpr int slotsPerCacheLine = 64 / (int) sizeof (float);
        constexpr int slotsAsked = 64;
        const auto wrapped = [this] (int slot) { return slot < 0 ? slot + size : (slot >= size ? slot - size : slot); };
        const int reach = std::min ({ length, size, slotsAsked });
        const int leftRead = wrapped (writePos - (int) leftDelay), rightRead = wrapped (writePos - (int) rightDelay);
        if (std::max ({ writePos, leftRead, rightRead }) + reach <= size)
        {
            // Nothing wraps (nearly always): each run of slots from where it starts.
            for (int k = 0; k < reach; k += slotsPerCacheLine)
            {
                __builtin_prefetch (stored[0].data() + 1 + writePos + k, 1);
                __builtin_prefetch (stored[1].data() + 1 + writePos + k, 1);
                __builtin_prefetch (stored[0].data() + 1 + leftRead + k, 0);
                __builtin_prefetch (stored[1].data() + 1 + rightRead + k, 0);
            }
            return;
        }
        for (int k = 0; k < reach; k += slotsPerCacheLine)
        {
            const int slot = wrapped (writePos + k);
            for (std::size_t l = 0; l < 2; ++l)
                __builtin_prefetch (stored[l].data() + 1 + slot, 1);
            __builtin_prefetch (stored[0].data() + 1 + wrapped (slot - (int) leftDelay), 0);
            __builtin_prefetch (stored[1].data() + 1 + wrapped (slot - (int) rightDelay), 0);
        }
    }

private:
    static int binade (float x) noexcept { return __builtin_bit_cast(int, x) >> 23; }

    // What read() gives at each slot, `delays` samples back, one sample per lane: slots may lie up
    // to one length past the end of the line, as the write position will be, and a delay never
    // exceeds the line.
    template <typename Slots, typename Delays>
    [[gnu::always_inline]] Delays readAt (int lineIndex, Slots slots, Delays delays) const noexcept
    {
        slots = slots < size ? slots : slots - size;
        Delays pos = __builtin_convertvector(slots, Delays) - delays;
        pos = pos < 0.0f ? pos + (float) size : pos;
        const Slots i = __builtin_convertvector(pos, Slots);
        return interpolateGroup (stored[(std::size_t) lineIndex].data(), i, pos - __builtin_convertvector(i, Delays));
    }

    // Hands `store` each run of the next `length` slots that ends at most at the end of the lines
    // (both lines' first slot, how many of the samples came before, the run's length), then moves
    // on.
    template <typename Store>
    [[gnu::always_inline]] void storeRuns (int length, Store&& store) noexcept
    {
        const int from = writePos;
        for (int done = 0; done < length;)
        {
            const int run = std::min (length - done, size - writePos);
            store (stored[0].data() + 1 + writePos, stored[1].data() + 1 + writePos, done, run);
            done += run;
            writePos += run;
            if (writePos == size)
                writePos = 0;
        }
        if (from + length >= size || from < guardAfter)
            refreshGuards();
    }

    // The guards copy the line's last sample and its first guardAfter: a span that wrote any of
    // them copies them again.
    void refreshGuards() noexcept;

    double sampleRate = 48000.0;
    int size = 1;
    int writePos = 0;
    std::array<std::vector<float>, 2> stored;
};
} // namespace echo
