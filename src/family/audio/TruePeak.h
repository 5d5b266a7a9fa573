#pragma once

#include "family/dsp/Multiversion.h"
#include "family/dsp/Vectors.h"

#include <array>
#include <cstddef>

namespace family
{
// One channel's 4x oversampling interpolator: a 127-tap windowed sinc split into four phases,
// each normalised to unity gain at DC. Gives the largest magnitude the signal reaches around
// each new sample.
class TruePeak
{
public:
    static constexpr int phases = 4;
    static constexpr int ringSize = 32;

    // Runs the version for the processor's vector unit; tests may ask for another one it can run.
    explicit TruePeak (dsp::VectorUnit unit = dsp::vectorUnit());

    // Feeds one sample; returns the largest of the four interpolated magnitudes and |x|.
    float push (float x) noexcept { return pushBlock (&x, 1); }

    // Feeds a block; returns the largest value push() would have returned for any of its samples.
    float pushBlock (const float* x, int numSamples) noexcept;

    // Whether the samples it holds are all exactly zero: silence then gives zero again.
    bool holdsSilence() const noexcept { return dsp::isSilent (recent.data(), (int) recent.size()); }

    // The filter in polyphase order: phase p uses coeffs[4k + p], k = 0 ... 31, k counting back
    // from the newest sample.
    const std::array<float, phases * ringSize>& getCoefficients() const noexcept { return coeffs; }

    static constexpr int chunk = 64;
    using Taps = float[phases][ringSize];

private:
    // The largest magnitude in a chunk of up to `chunk` samples and between them.
    using ChunkPeak = float (*) (const Taps& byPhase, const float* window, int numSamples) noexcept;
    ChunkPeak chunkPeak;

    std::array<float, phases * ringSize> coeffs {};
    // Each phase's taps in a row of its own.
    Taps byPhase {};
    std::array<float, ringSize - 1> recent {}; // the samples before the next one, oldest first
};
} // namespace family
