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
    toDb = 0.0f;
    active = false;
}

void Ducker::rest() noexcept
{
    active = false;
    envelope = peak = 0.0f;
    from = to = 1.0f;
    toDb = 0.0f;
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

    const float target = envelope > 0.0f ? amount * fullDepthDb * kneeShare (envelope) : 0.0f;
    reductionDb += (target > reductionDb ? attack : release) * (target - reductionDb);
    if (target == 0.0f && reductionDb < settledBelowDb)
        reductionDb = 0.0f;
    // A dip held steady (under a steady sound, or none in a gap) keeps its gain.
    if (reductionDb != toDb)
    {
        to = exp2f (reductionDb * (-1.0f / decibelsPerLog2));
        toDb = reductionDb;
    }
    peak = 0.0f;
    active = true;
}

float Ducker::kneeShare (float envelope) noexcept
{
    // Well past either end of the knee (2 dB) the share is exactly 1 or 0 whatever the
    // logarithm's last bit, so the logarithm is left out there: most sound is loud enough to
    // duck fully.
    constexpr float wellAboveKnee = 0.04f, wellBelowKnee = 0.0015f; // -28 and -56.5 dB
    if (envelope >= wellAboveKnee)
        return 1.0f;
    if (envelope <= wellBelowKnee)
        return 0.0f;
    const float level = decibelsPerLog2 * log2f (envelope);
    const float x = std::clamp ((level - kneeStartDb) / (kneeFullDb - kneeStartDb), 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}
} // namespace echo
