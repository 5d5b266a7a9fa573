#pragma once

#include <cmath>

namespace family::dsp
{
// 1 / n!, exact up to the rounding of the one division (n! itself is exact in a double up to 18).
constexpr double inverseFactorial (int n) noexcept
{
    double factorial = 1.0;
    for (int k = 2; k <= n; ++k)
        factorial *= k;
    return 1.0 / factorial;
}

// sin (2 pi turns): the turn folded onto the quarter either side of zero, then the sine's Taylor
// series to the 13th power (within 1e-9 of the true sine). A pure function of its argument on
// every machine and in every build, and a fraction of a library sine's cost, for slow oscillators
// worked out once every so many samples.
inline double sineOfTurns (double turns) noexcept
{
    double t = turns - std::floor (turns + 0.5); // -1/2 ... 1/2 turn
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
    const double x = 6.283185307179586 * t, x2 = x * x;
    double series = inverseFactorial (13);
    series = series * x2 - inverseFactorial (11);
    series = series * x2 + inverseFactorial (9);
    series = series * x2 - inverseFactorial (7);
    series = series * x2 + inverseFactorial (5);
    series = series * x2 - inverseFactorial (3);
    series = series * x2 + 1.0;
    return x * series;
}
} // namespace family::dsp
