#include "family/dsp/EqualPower.h"

#include "family/dsp/Multiversion.h"
#include "family/dsp/Vectors.h"

namespace family::dsp
{
namespace
{
// Taylor series around 0, good to far below a float's last place for |a| <= π/4. (Vectors go
// by reference: some compilers pass wide ones by value differently per instruction set.)
constexpr float halfPi = 1.5707964f;

// clang-format off
template <typename V>
[[gnu::always_inline]] inline void sineNearZero (const V& a, V& result) noexcept
{
    const V y = a * a;
    result = a * (1.0 + y * (-1.0 / 6 + y * (1.0 / 120 + y * (-1.0 / 5040 + y * (1.0 / 362880
           + y * (-1.0 / 39916800 + y * (1.0 / 6227020800 + y * (-1.0 / 1307674368000))))))));
}

template <typename V>
[[gnu::always_inline]] inline void cosineNearZero (const V& a, V& result) noexcept
{
    const V y = a * a;
    result = 1.0 + y * (-1.0 / 2 + y * (1.0 / 24 + y * (-1.0 / 720 + y * (1.0 / 40320 + y * (-1.0 / 3628800
           + y * (1.0 / 479001600 + y * (-1.0 / 87178291200 + y * (1.0 / 20922789888000))))))));
}
// clang-format on
} // namespace

FAMILY_WIDEST_VECTORS
void equalPowerGains (const float* mix, float* wet, float* dry, int length) noexcept
{
    // Four at a time: wider vectors of doubles would change how the portable build passes them.
    constexpr double quarterPi = 0.78539816339744830962;
    constexpr double halfPiExact = 1.57079632679489661923;

    // In double precision, then rounded once: past π/4 each gain is the other function of the
    // distance to π/2, which keeps the cosine accurate where it approaches zero.
    int k = 0;
    for (; k + 4 <= length; k += 4)
    {
        Float4 m;
        __builtin_memcpy (&m, mix + k, sizeof (m));
        const Double4 x = __builtin_convertvector(m * halfPi, Double4);
        const auto low = x <= quarterPi;
        const Double4 a = low ? x : halfPiExact - x;
        Double4 s, c;
        sineNearZero (a, s);
        cosineNearZero (a, c);
        const Float4 w = __builtin_convertvector(low ? s : c, Float4);
        const Float4 d = __builtin_convertvector(low ? c : s, Float4);
        __builtin_memcpy (wet + k, &w, sizeof (w));
        __builtin_memcpy (dry + k, &d, sizeof (d));
    }
    for (; k < length; ++k)
    {
        const double x = (double) (mix[k] * halfPi);
        const bool low = x <= quarterPi;
        const double a = low ? x : halfPiExact - x;
        double s, c;
        sineNearZero (a, s);
        cosineNearZero (a, c);
        wet[k] = (float) (low ? s : c);
        dry[k] = (float) (low ? c : s);
    }
}

} // namespace family::dsp
