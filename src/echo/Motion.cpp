#include "echo/Motion.h"

#include "family/dsp/Sine.h"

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
            turns[line][i] = { family::dsp::sineOfTurns (cyclesPerInterval[line][i] + 0.25),
                               family::dsp::sineOfTurns (cyclesPerInterval[line][i]) };
            sum += depths[line][i];
        }
        deepest = std::max (deepest, sum);
    }
    depthSamples = (float) deepest;
    shortest = shortestDelay;
    longest = longestDelay;
    current = phasorsIndex = ~std::uint64_t {};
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

Motion::Phasor Motion::freshPhasor (std::size_t line, std::size_t wave, std::uint64_t index) const noexcept
{
    double cycle = (double) index * cyclesPerInterval[line][wave] + waves[line][wave].startCycle;
    cycle -= std::floor (cycle);
    return { family::dsp::sineOfTurns (cycle + 0.25), family::dsp::sineOfTurns (cycle) };
}

void Motion::phasorsTo (std::uint64_t index) noexcept
{
    constexpr auto fresh = (std::uint64_t) intervalsPerFreshStart;
    std::uint64_t from = phasorsIndex;
    if (! (from < index && from / fresh == index / fresh))
    {
        from = index - index % fresh;
        for (std::size_t line = 0; line < 2; ++line)
            for (std::size_t wave = 0; wave < 3; ++wave)
                phasors[line][wave] = freshPhasor (line, wave, from);
    }
    for (; from < index; ++from)
        for (std::size_t line = 0; line < 2; ++line)
            for (std::size_t wave = 0; wave < 3; ++wave)
            {
                auto& p = phasors[line][wave];
                const auto& turn = turns[line][wave];
                const double cosine = p.cosine * turn.cosine - p.sine * turn.sine;
                p.sine = p.sine * turn.cosine + p.cosine * turn.sine;
                p.cosine = cosine;
            }
    phasorsIndex = index;
}

float Motion::wanderNow (std::size_t line) const noexcept
{
    double sum = 0.0;
    for (std::size_t wave = 0; wave < 3; ++wave)
        sum += depths[line][wave] * phasors[line][wave].sine;
    return (float) sum;
}

void Motion::reachAnew (std::uint64_t index) noexcept
{
    // Block by block the intervals come one after another: two of the three values are known.
    const std::size_t known = index == current + 1 ? 2 : 0;
    for (auto& line : at)
        line = { line[1], line[2], 0.0f };
    for (std::size_t i = known; i < 3; ++i)
    {
        phasorsTo (index + i);
        for (std::size_t line = 0; line < 2; ++line)
            at[line][i] = wanderNow (line);
    }
    current = index;
}
} // namespace echo
