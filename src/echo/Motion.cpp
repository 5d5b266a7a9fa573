#include "echo/Motion.h"

#include <algorithm>
#include <cmath>

namespace echo
{
namespace
{
constexpr double twoPi = 6.283185307179586;
} // namespace

void Motion::prepare (double sampleRate, float shortestDelay, float longestDelay) noexcept
{
    // A delay moving by d samples per sample plays the line at 1 - d times its speed: a sine of
    // depth D at f Hz bends the pitch at most by the ratio 1 + 2 pi f D / rate.
    double deepest = 0.0;
    for (std::size_t line = 0; line < waves.size(); ++line)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < waves[line].size(); ++i)
        {
            const auto& wave = waves[line][i];
            depths[line][i] = (std::exp2 (wave.cents / 1200.0) - 1.0) * sampleRate / (twoPi * wave.hz);
            cyclesPerInterval[line][i] = wave.hz * (double) interval / sampleRate;
            sum += depths[line][i];
        }
        deepest = std::max (deepest, sum);
    }
    depthSamples = (float) deepest;
    shortest = shortestDelay;
    longest = longestDelay;
    current = ~std::uint64_t {};
}

double Motion::wanderShare (int line, double seconds) noexcept
{
    // Each sine's depth is in proportion to its bend over its rate; the rate of samples cancels.
    double sum = 0.0, deepest = 0.0;
    for (const auto& wave : waves[(std::size_t) line])
    {
        const double depth = (std::exp2 (wave.cents / 1200.0) - 1.0) / wave.hz;
        sum += depth * std::sin (twoPi * (wave.hz * seconds + wave.startCycle));
        deepest += depth;
    }
    return sum / deepest;
}

float Motion::wanderAt (int line, std::uint64_t intervalIndex) const noexcept
{
    double sum = 0.0;
    for (std::size_t i = 0; i < waves[(std::size_t) line].size(); ++i)
    {
        double cycle =
            (double) intervalIndex * cyclesPerInterval[(std::size_t) line][i] + waves[(std::size_t) line][i].startCycle;
        cycle -= std::floor (cycle);
        sum += depths[(std::size_t) line][i] * std::sin (twoPi * cycle);
    }
    return (float) sum;
}

void Motion::reachAnew (std::uint64_t index) noexcept
{
    // Block by block the intervals come one after another: two of the three values are known.
    const bool next = index == current + 1;
    for (int line = 0; line < 2; ++line)
    {
        auto& wander = at[(std::size_t) line];
        for (std::size_t i = 0; i < wander.size(); ++i)
            wander[i] = next && i + 1 < wander.size() ? wander[i + 1] : wanderAt (line, index + i);
    }
    current = index;
}
} // namespace echo
