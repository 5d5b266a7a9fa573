#include "family/TruePeak.h"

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
        coeffs[(size_t) i] = (float) (sinc * window);
    }
    coeffs[127] = 0.0f;

    for (int p = 0; p < phases; ++p)
    {
        float sum = 0.0f;
        for (int k = 0; k < ringSize; ++k)
            sum += coeffs[(size_t) (4 * k + p)];
        for (int k = 0; k < ringSize; ++k)
            coeffs[(size_t) (4 * k + p)] /= sum;
    }

    for (int j = 0; j < ringSize; ++j)
        for (int p = 0; p < phases; ++p)
            interleaved[(size_t) (j * phases + p)] = coeffs[(size_t) (4 * (ringSize - 1 - j) + p)];
}
} // namespace family
