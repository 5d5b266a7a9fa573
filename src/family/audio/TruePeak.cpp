#include "family/audio/TruePeak.h"

#include "family/dsp/Vectors.h"

#include <algorithm>
#include <cmath>

namespace family
{
namespace
{
using dsp::Float16, dsp::Float8, dsp::Float4;
constexpr int phases = TruePeak::phases, ringSize = TruePeak::ringSize, chunk = TruePeak::chunk;

// `window` holds the 31 samples before the chunk, oldest first, then the chunk itself. Each
// phase is a FIR filter over the chunk: the sums run over k in the order push() uses, so the
// values are the same in every version, while every step works on many samples at once: all
// four phases together, `accumulators` vectors of `Vector` each, independent sums that keep the
// vector unit busy where one phase alone would wait on each addition in turn.
template <typename Vector, std::size_t accumulators>
[[gnu::always_inline]] inline float chunkPeakWith (const TruePeak::Taps& byPhase, const float* window,
                                                   int numSamples) noexcept
{
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
    constexpr int step = (int) accumulators * lanes;
    static_assert (chunk % step == 0);
    const float* x = window + (ringSize - 1);
    float largest[chunk];
    for (int n = 0; n < chunk; ++n)
        largest[n] = n < numSamples ? std::abs (x[n]) : 0.0f;
    Vector laneIndex {};
    for (int lane = 0; lane < lanes; ++lane)
        laneIndex[lane] = (float) lane;

    for (int block = 0; block < chunk; block += step)
    {
        Vector sums[phases][accumulators] = {};
        for (int k = 0; k < ringSize; ++k)
        {
            Vector in[accumulators];
            for (std::size_t a = 0; a < accumulators; ++a)
                in[a] = dsp::load<Vector> (x + block - k + (int) a * lanes);
            for (int p = 0; p < phases; ++p)
            {
                const float c = byPhase[p][k];
                for (std::size_t a = 0; a < accumulators; ++a)
                    sums[p][a] += c * in[a];
            }
        }
        // Each sample's largest magnitude, phase after phase as push() takes them, a vector at a
        // time: std::max lane by lane, so a value that is not a number fares as it does there.
        for (std::size_t a = 0; a < accumulators; ++a)
        {
            const int first = block + (int) a * lanes;
            const auto counted = laneIndex + (float) first < (float) numSamples;
            Vector peak = dsp::load<Vector> (largest + first);
            for (int p = 0; p < phases; ++p)
            {
                const Vector y = counted ? dsp::magnitude (sums[p][a]) : Vector {};
                peak = peak < y ? y : peak;
            }
            dsp::store (largest + first, peak);
        }
    }

    // Halving keeps the reduction in vectors too.
    for (int width = chunk / 2; width > 0; width /= 2)
        for (int n = 0; n < width; ++n)
            largest[n] = std::max (largest[n], largest[n + width]);
    return largest[0];
}

// Each unit's width, as measured (AMD EPYC, per input sample: AVX-512 2.4 ns with two 16-wide
// sums per phase, 4.6 with 8-wide; AVX2 7.7 ns with one 8-wide sum, 19 with two, over 100 with
// 16-wide ones it must emulate; SSE2 10.6 ns with one 4-wide sum). Since the largest magnitudes
// are kept in vectors too, AVX2 takes 5.4-6.9 ns with one 8-wide sum and no less with two.
float portableChunkPeak (const TruePeak::Taps& byPhase, const float* window, int numSamples) noexcept
{
#if defined(__AVX512F__)
    return chunkPeakWith<Float16, 2> (byPhase, window, numSamples);
#elif defined(__AVX2__)
    return chunkPeakWith<Float8, 1> (byPhase, window, numSamples);
#else
    return chunkPeakWith<Float4, 1> (byPhase, window, numSamples);
#endif
}

#if FAMILY_UNIT_VERSIONS
FAMILY_FOR_AVX512 float avx512ChunkPeak (const TruePeak::Taps& byPhase, const float* window, int numSamples) noexcept
{
    return chunkPeakWith<Float16, 2> (byPhase, window, numSamples);
}

FAMILY_FOR_AVX2 float avx2ChunkPeak (const TruePeak::Taps& byPhase, const float* window, int numSamples) noexcept
{
    return chunkPeakWith<Float8, 1> (byPhase, window, numSamples);
}
#endif
} // namespace

TruePeak::TruePeak (dsp::VectorUnit unit) : chunkPeak (portableChunkPeak)
{
#if FAMILY_UNIT_VERSIONS
    if (unit == dsp::VectorUnit::avx512)
        chunkPeak = avx512ChunkPeak;
    else if (unit == dsp::VectorUnit::avx2)
        chunkPeak = avx2ChunkPeak;
#else
    (void) unit;
#endif

    constexpr int taps = 127;
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < taps; ++i)
    {
        const double x = (i - 63) * pi / 4.0;
        const double sinc = i == 63 ? 1.0 : std::sin (x) / x;
        const double window =
            0.42 - 0.5 * std::cos (2.0 * pi * i / (taps - 1)) + 0.08 * std::cos (4.0 * pi * i / (taps - 1));
        coeffs[(std::size_t) i] = (float) (sinc * window);
    }
    coeffs[127] = 0.0f;

    for (int p = 0; p < phases; ++p)
    {
        float sum = 0.0f;
        for (int k = 0; k < ringSize; ++k)
            sum += coeffs[(std::size_t) (4 * k + p)];
        for (int k = 0; k < ringSize; ++k)
            coeffs[(std::size_t) (4 * k + p)] /= sum;
    }

    for (int p = 0; p < phases; ++p)
        for (int k = 0; k < ringSize; ++k)
            byPhase[p][k] = coeffs[(std::size_t) (4 * k + p)];
}

float TruePeak::pushBlock (const float* x, int numSamples) noexcept
{
    float peak = 0.0f;
    float window[ringSize - 1 + chunk];
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        std::copy (recent.begin(), recent.end(), window);
        std::copy (x + done, x + done + n, window + ringSize - 1);
        std::fill (window + ringSize - 1 + n, window + ringSize - 1 + chunk, 0.0f);
        peak = std::max (peak, chunkPeak (byPhase, window, n));
        std::copy (window + n, window + n + ringSize - 1, recent.begin());
    }
    return peak;
}
} // namespace family
