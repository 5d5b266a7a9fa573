#include "echo/Ducker.h"

#include <algorithm>
#include <cmath>

namespace echo
{
namespace
{
// A one-pole's share of the way per interval for a time constant.
float shareFor (double seconds, double sampleRate)
{
    return (float) (1.0 - std::exp (-(double) Ducker::interval / (seconds * sampleRate)));
}

constexpr float decibelsPerLog2 = 6.0206f;
} // namespace

void Ducker::prepare (double sampleRate) noexcept
{
    holdFactor = (float) std::exp (-(double) interval / (holdSeconds * sampleRate));
    attack = shareFor (attackSeconds, sampleRate);
    release = shareFor (releaseSeconds, sampleRate);
    envelope = reductionDb = peak = 0.0f;
    from = to = 1.0f;
    active = false;
}

void Ducker::rest() noexcept
{
    active = false;
    envelope = peak = 0.0f;
    from = to = 1.0f;
}

void Ducker::startInterval (float amount) noexcept
{
    from = to;
    if (amount == 0.0f && reductionDb == 0.0f)
    {
        // Nothing to duck and no dip to recover from: what was heard counts for nothing.
        rest();
        return;
    }
    const float held = envelope * holdFactor;
    envelope = peak > held ? peak : held;
    if (envelope < heardAbove)
        envelope = 0.0f;
    // An infinite sample would otherwise hold the dip for good.
    if (envelope > loudestHeard)
        envelope = loudestHeard;

    float target = 0.0f;
    if (envelope > 0.0f)
    {
        const float level = decibelsPerLog2 * log2f (envelope);
        const float x = std::clamp ((level - kneeStartDb) / (kneeFullDb - kneeStartDb), 0.0f, 1.0f);
        target = amount * fullDepthDb * (x * x * (3.0f - 2.0f * x));
    }
    reductionDb += (target > reductionDb ? attack : release) * (target - reductionDb);
    if (target == 0.0f && reductionDb < settledBelowDb)
        reductionDb = 0.0f;
    to = exp2f (reductionDb * (-1.0f / decibelsPerLog2));
    peak = 0.0f;
    active = true;
}
} // namespace echo
