#pragma once

#include "family/dsp/Vectors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

// A chain of all-pass sections that smears a signal in time without changing its gain at any
// frequency: put in a feedback loop, each pass smears the repeats a little more than the last,
// and the loop's decay stays what its gain makes it.
//
// The chain: four Schroeder sections, v[n] = x[n] + g v[n-M], y[n] = v[n-M] - g v[n], their
// coefficients alternating in sign. Two networks, one for each of a stereo pair's lines, with
// lengths of their own so the lines do not smear alike:
//   network 0: 1.54, 1.41, 1.23, 0.52 ms     network 1: 1.62, 1.39, 0.90, 0.79 ms
// each length the prime number of samples nearest that time at the rate, so no two sections of a
// network share a period and no frequency is reinforced by all of them. All coefficients are
// `maxGain` times the amount: short sections at 0.7 at most, whose recursion carries a click over
// tens of milliseconds in four passes while no frequency lingers long at a steady pitch (the
// signs alternate so the sections' slowest frequencies do not all fall at 0 Hz).
//
// Delay. A causal all-pass of order T (here T = the sum of the lengths) puts the energy centre of
// a click exactly T samples late at every amount, and at amount 0 the chain is exactly that pure
// delay. A loop that must keep its time reads its line delaySamples() earlier; see the rules for
// putting the chain in a loop at the end of this file.
namespace family::dsp
{
struct DiffuserCoefficients
{
    float gain = 0.0f; // the magnitude of every section's coefficient
};

// The largest coefficient: beyond about 0.7 a section's slowest frequencies ring on audibly.
inline constexpr float diffuserMaxGain = 0.7f;

// From the amount, 0 to 1: the coefficient goes linearly with it, so the chain leaves the pure
// delay continuously as the amount leaves 0 (a fade of the amount never jumps).
inline DiffuserCoefficients diffuserCoefficients (float amount) noexcept
{
    return { diffuserMaxGain * std::clamp (amount, 0.0f, 1.0f) };
}

inline constexpr int diffuserSections = 4;
inline constexpr int diffuserNetworks = 2;

// The section lengths of one network at a rate, in samples (see above).
std::array<int, diffuserSections> diffuserLengths (int network, double sampleRate) noexcept;

// The chain, over `float` (one network) or a vector (one network per lane: see prepare()). Every
// lane runs the same operations in the same order as the scalar chain, so a lane's samples are
// bit for bit the scalar chain's with that network.
template <typename Value>
class Diffuser
{
public:
    static constexpr int lanes = (int) (sizeof (Value) / sizeof (float));

    // Sizes the sections for the rate and empties them; the only place that allocates. Lane k runs
    // network (firstNetwork + k) % 2: a scalar chain network `firstNetwork`, a Float4 network 0 in
    // lanes 0 and 2 and network 1 in lanes 1 and 3, so a stereo pair's lines in lanes 0 and 1.
    void prepare (double sampleRate, int firstNetwork = 0)
    {
        int offset = 0;
        for (int s = 0; s < diffuserSections; ++s)
        {
            auto& section = sections[(std::size_t) s];
            section.size = 1;
            for (int lane = 0; lane < lanes; ++lane)
            {
                const int network = (firstNetwork + lane) % diffuserNetworks;
                section.length[lane] = diffuserLengths (network, sampleRate)[(std::size_t) s];
                section.size = std::max (section.size, section.length[lane]);
            }
            section.offset = offset;
            offset += section.size * lanes;
        }
        shortest = sections[0].length[0];
        for (int lane = 0; lane < lanes; ++lane)
        {
            delays[lane] = 0;
            for (const auto& section : sections)
            {
                delays[lane] += section.length[lane];
                shortest = std::min (shortest, section.length[lane]);
            }
        }
        stored.assign ((std::size_t) offset, 0.0f);
        reset();
    }

    // Back to rest: every section empty.
    void reset() noexcept
    {
        std::fill (stored.begin(), stored.end(), 0.0f);
        for (auto& section : sections)
        {
            section.write = 0;
            // Reads trail the write by each lane's length in a buffer as long as the longest.
            for (int lane = 0; lane < lanes; ++lane)
                section.setRead (lane, section.size - section.length[lane]);
        }
    }

    // The samples of pure delay the chain adds in a lane: where a click's energy centre lands, at
    // every amount.
    int delaySamples (int lane = 0) const noexcept { return delays[lane]; }

    // Whether every section holds only zeros, so silence in gives silence out.
    bool holdsSilence() const noexcept { return isSilent (stored.data(), (int) stored.size()); }

    // One sample through the chain.
    [[gnu::always_inline]] Value process (Value x, DiffuserCoefficients c) noexcept
    {
        float g = c.gain;
        for (auto& section : sections)
        {
            x = section.process (stored.data(), x, g);
            g = -g;
        }
        return x;
    }

    // A span of samples in place, exactly as `process` gives them one by one: section by section
    // over runs no longer than the shortest section, so that a run's reads all come before its
    // writes and nothing ties one sample of a run to the next.
    void processSpan (Value* x, int count, DiffuserCoefficients c) noexcept requires (lanes == 4)
    {
        for (int from = 0; from < count;)
        {
            const int run = std::min (count - from, shortest);
            float g = c.gain;
            for (auto& section : sections)
            {
                section.processRun (stored.data(), x + from, run, g);
                g = -g;
            }
            from += run;
        }
    }

    // Fills the sections as if the chain had run at amount 0 on past input: `past (lane, k)` is
    // the lane's input k samples ago, for k from 1 to delaySamples (lane). At amount 0 the next
    // delaySamples() outputs are then that input again, oldest first, where a chain started from
    // rest would give silence; a loop putting the chain in can continue its signal seamlessly.
    template <typename PastInput>
    void fillAsPureDelay (PastInput&& past) noexcept
    {
        reset();
        for (int lane = 0; lane < lanes; ++lane)
        {
            // A section's input at amount 0 is the chain's input delayed by the sections before it.
            int before = 0;
            for (auto& section : sections)
            {
                const int length = section.length[lane];
                for (int k = 1; k <= length; ++k)
                {
                    // The slot written k samples ago: a read position is the oldest (k = length).
                    int slot = section.readOf (lane) + length - k;
                    slot = slot >= section.size ? slot - section.size : slot;
                    stored[(std::size_t) (section.offset + slot * lanes + lane)] = past (lane, before + k);
                }
                before += length;
            }
        }
    }

private:
    // Lanes alternate between the two networks (see prepare()): lanes of one parity share a
    // length, so a section keeps one read position for each parity and a vector reads each
    // parity's lanes in one load.
    static_assert (lanes == 1 || lanes == 4, "a scalar chain, or a stereo pair's networks in Float4 lanes");
    static constexpr int parities = lanes == 1 ? 1 : 2;

    struct Section
    {
        int offset = 0; // of the section's buffer in `stored`, lanes interleaved
        int size = 1;   // slots per lane: the longest lane's length
        int write = 0;
        int read[(std::size_t) parities] {};
        int length[(std::size_t) lanes] {};

        [[gnu::always_inline]] Value process (float* buffer, Value x, float g) noexcept
        {
            float* slots = buffer + offset;
            const Value delayed = gather (slots);
            const Value v = x + g * delayed;
            const Value y = delayed - g * v;
            store (slots + write * lanes, v);
            write = write + 1 == size ? 0 : write + 1;
            for (auto& r : read)
                r = r + 1 == size ? 0 : r + 1;
            return y;
        }

        // `count` samples, no more than the section's shortest length, in place, in pieces that no
        // position wraps within.
        [[gnu::always_inline]] void processRun (float* buffer, Value* x, int count, float g) noexcept
            requires (lanes == 4)
        {
            float* slots = buffer + offset;
            for (int k = 0; k < count;)
            {
                const int piece = std::min ({ count - k, size - write, size - read[0], size - read[1] });
                // One sample to a vector: a wider load would straddle two of the stores a run
                // before it and wait for both to reach the cache.
                for (int i = 0; i < piece; ++i)
                {
                    const auto even = load<Value> (slots + (read[0] + i) * lanes);
                    const auto odd = load<Value> (slots + (read[1] + i) * lanes);
                    const Value delayed = __builtin_shufflevector (even, odd, 0, 5, 2, 7);
                    const Value v = x[k + i] + g * delayed;
                    store (slots + (write + i) * lanes, v);
                    x[k + i] = delayed - g * v;
                }
                const auto advance = [this, piece] (int position)
                { return position + piece == size ? 0 : position + piece; };
                write = advance (write);
                for (auto& r : read)
                    r = advance (r);
                k += piece;
            }
        }

        int readOf (int lane) const noexcept { return read[lane % parities]; }
        void setRead (int lane, int slot) noexcept { read[lane % parities] = slot; }

        [[gnu::always_inline]] Value gather (const float* slots) const noexcept
        {
            if constexpr (lanes == 1)
                return slots[read[0]];
            else
            {
                const auto even = load<Value> (slots + read[0] * lanes), odd = load<Value> (slots + read[1] * lanes);
                return __builtin_shufflevector (even, odd, 0, 5, 2, 7);
            }
        }

        [[gnu::always_inline]] static void store (float* to, Value v) noexcept
        {
            if constexpr (lanes == 1)
                *to = v;
            else
                family::dsp::store (to, v);
        }
    };

    std::array<Section, diffuserSections> sections;
    int delays[(std::size_t) lanes] {};
    int shortest = 1; // the shortest section's length in any lane
    std::vector<float> stored;
};
} // namespace family::dsp

// Putting the chain in a feedback loop whose time must stay exact.
//
// Where: between the reads of the lines and everything after them (routing, mix), so each repeat
// heard has passed the chain once more than the one before. The read is made delaySamples (line)
// earlier than the loop's delay; the chain then puts the repeat's energy centre back exactly at
// the delay, at every amount. The reads then no longer depend on the span's writes as long as the
// shortened delay still reaches past the span, so the chain runs over a span's reads as a stage of
// its own, outside the sample-by-sample recursion.
//
// Short delays: the chain's delay is fixed in milliseconds (about 4.7 ms for either network,
// whatever the rate). Where the loop's delay less that is below its shortest read,
// the read stays at the shortest read and the repeats come later than the time by the difference;
// the compensation min (delaySamples, delay - shortest) is continuous in the delay, so it may be
// smoothed with it.
//
// In and out without a click, and bit for bit the loop without it at amount 0:
// - Out of the path while the amount is 0 (nothing runs; the loop is exactly as without it).
// - Going in: the amount starts at 0, the chain is filled with fillAsPureDelay() from the reads
//   the loop would have made at the shortened delay over the last delaySamples() samples
//   (equivalently, with lines.read (line, delay - delaySamples + k)), and from then on the loop
//   hears the chain's output of the shortened read, which at amount 0 is the plain read again; the
//   amount then glides up (a smoother of some tens of milliseconds), the sound leaving the plain
//   repeat continuously.
// - Going out: the amount glides to 0, stays there delaySamples() samples (the sections then hold
//   the plain reads alone, and the output is exactly the read delaySamples() ago), and the loop
//   goes back to the plain read; reset() the chain then, so it goes in again from rest.
// Both switches are seamless only while the full compensation applies (the delay reaches past the
// chain's delay and the shortest read); below that, switching moves the repeats by the shortfall,
// which the loop can glide as it glides a change of time.
// The chain's recursion decays towards denormal numbers after the input stops: run it with
// denormals flushed (family/dsp/FlushDenormals.h), as the loop does, and holdsSilence() tells
// when it has come to rest, for a loop that sleeps on silence.
