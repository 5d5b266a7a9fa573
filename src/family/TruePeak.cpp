#include "family/TruePeak.h"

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

float TruePeak::push (float x) noexcept
{
    pos = (pos + 1) % ringSize;
    history[(std::size_t) pos] = x;

    float peak = std::abs (x);
    for (int p = 0; p < phases; ++p)
    {
        float y = 0.0f;
        for (int k = 0; k < ringSize; ++k)
            y += byPhase[p][k] * history[(std::size_t) ((pos - k + ringSize) % ringSize)];
        peak = std::max (peak, std::abs (y));
    }
    return peak;
}

// `recent` holds the 31 samples before the chunk, oldest first, then the chunk itself. Each
// phase is a FIR filter over the chunk: the sums run over k in the order push() uses, so the
// values are the same, while every step works on many samples at once. Built for the widest
// vector unit the processor offers.
__attribute__ ((target_clones ("avx512f", "avx2", "default")))
float TruePeak::chunkPeak (const float* recent, int numSamples) const noexcept
{
    const float* x = recent + (ringSize - 1);
    float peak = 0.0f;
    for (int p = 0; p < phases; ++p)
    {
        float y[chunk] = {};
        for (int k = 0; k < ringSize; ++k)
        {
            const float c = byPhase[p][k];
            const float* in = x - k;
            for (int n = 0; n < chunk; ++n)
                y[n] += c * in[n];
        }
        for (int n = 0; n < numSamples; ++n)
            peak = std::max (peak, std::abs (y[n]));
    }
    for (int n = 0; n < numSamples; ++n)
        peak = std::max (peak, std::abs (x[n]));
    return peak;
}

float TruePeak::pushBlock (const float* x, int numSamples) noexcept
{
    float peak = 0.0f;
    float recent[ringSize - 1 + chunk] = {};
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int k = 0; k < ringSize - 1; ++k)
            recent[k] = history[(std::size_t) ((pos - (ringSize - 2) + k + ringSize) % ringSize)];
        std::copy (x + done, x + done + n, recent + ringSize - 1);
        std::fill (recent + ringSize - 1 + n, recent + ringSize - 1 + chunk, 0.0f);
        peak = std::max (peak, chunkPeak (recent, n));

        for (int k = 0; k < n; ++k)
        {
            pos = (pos + 1) % ringSize;
            history[(std::size_t) pos] = x[done + k];
        }
    }
    return peak;
}
} // namespace family
