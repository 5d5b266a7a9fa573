#include "family/audio/TruePeak.h"

#include "family/dsp/Multiversion.h"
#include "family/dsp/Vectors.h"

#include <algorithm>
#include <cmath>

namespace family
{
TruePeak::TruePeak()
{
    constexpr int taps = 127;
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < taps; ++i)
    {
        const double x = (i - 63) * pi / 4.0;
        const double sinc = i == 63 ? 1.0 : std::sin (x) / x;
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * i / (taps - 1))
                              + 0.08 * std::cos (4.0 * pi * i / (taps - 1));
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

// `window` holds the 31 samples before the chunk, oldest first, then the chunk itself. Each
// phase is a FIR filter over the chunk: the sums run over k in the order push() uses, so the
// values are the same, while every step works on many samples at once. Built for the widest
// vector unit the processor offers.
FAMILY_WIDEST_VECTORS
float TruePeak::chunkPeak (const float* window, int numSamples) const noexcept
{
    const float* x = window + (ringSize - 1);
    float largest[chunk];
    for (int n = 0; n < chunk; ++n)
        largest[n] = n < numSamples ? std::abs (x[n]) : 0.0f;

    // All four phases at once over 32 samples: eight independent sums keep the vector unit busy
    // where one phase alone would wait on each addition in turn.
    using dsp::Float16;
    for (int block = 0; block < chunk; block += 32)
    {
        Float16 sums[phases][2] = {};
        for (int k = 0; k < ringSize; ++k)
        {
            Float16 in[2];
            __builtin_memcpy (in, x + block - k, sizeof (in));
            for (int p = 0; p < phases; ++p)
            {
                const float c = byPhase[p][k];
                sums[p][0] += c * in[0];
                sums[p][1] += c * in[1];
            }
        }
        for (int p = 0; p < phases; ++p)
        {
            float y[32];
            __builtin_memcpy (y, sums[p], sizeof (y));
            for (int n = 0; n < 32; ++n)
                largest[block + n] = std::max (largest[block + n], block + n < numSamples ? std::abs (y[n]) : 0.0f);
        }
    }

    // Halving keeps the reduction in vectors too.
    for (int width = chunk / 2; width > 0; width /= 2)
        for (int n = 0; n < width; ++n)
            largest[n] = std::max (largest[n], largest[n + width]);
    return largest[0];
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
        peak = std::max (peak, chunkPeak (window, n));
        std::copy (window + n, window + n + ringSize - 1, recent.begin());
    }
    return peak;
}
} // namespace family
