#pragma once

#include <algorithm>
#include <array>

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

    TruePeak();

    // Feeds one sample; returns the largest of the four interpolated magnitudes and |x|.
    float push (float x) noexcept
    {
        pos = (pos + 1) & (ringSize - 1);
        history[(size_t) pos] = x;
        history[(size_t) (pos + ringSize)] = x;

        // history[pos + 1 ... pos + 32] holds the last 32 samples, oldest first, so every phase
        // is a contiguous dot product; the four phases run side by side in one vector.
        const float* window = history.data() + pos + 1;
        float acc[phases] = {};
        for (int j = 0; j < ringSize; ++j)
            for (int p = 0; p < phases; ++p)
                acc[p] += interleaved[(size_t) (j * phases + p)] * window[j];

        float peak = x < 0.0f ? -x : x;
        for (float y : acc)
            peak = std::max (peak, y < 0.0f ? -y : y);
        return peak;
    }

    // The filter in polyphase order: phase p uses coeffs[4k + p], k = 0 ... 31, k counting back
    // from the newest sample.
    const std::array<float, phases * ringSize>& getCoefficients() const noexcept { return coeffs; }

private:
    std::array<float, phases * ringSize> coeffs {};
    // The same taps ordered oldest sample first and phases interleaved.
    std::array<float, phases * ringSize> interleaved {};
    // The ring, stored twice over so that any 32-sample window is contiguous.
    std::array<float, 2 * ringSize> history {};
    int pos = 0;
};
} // namespace family
