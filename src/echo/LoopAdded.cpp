#include "echo/Loop.h"

#include "echo/LoopStages.h"

#include <algorithm>

// Drive, diffusion and freeze: stages that join the loop only while their controls ask for them.
// At their defaults none is in the path and the loop runs exactly as without them (Loop.cpp's two
// paths); while one is, every block runs the moving path's spans through runAddedSpan, which
// tests/echo/ReferenceEcho.cpp states one sample at a time.
//
// Each keeps the delay time exact and goes in and out without a click:
// - Drive (family/dsp/Drive.h), after the loop filters and before the limiter. Its curve has no
//   memory and no latency, so the lines are read where they always are. It fades in and out
//   over 20 ms (`drivePresence`): the chain's output crossfades from the plain one to the driven
//   one, so the level never steps as the stage joins or leaves the path.
// - Diffusion (family/dsp/Diffuser.h), on the repeats read from the lines, before they are fed
//   back and mixed, so each repeat is smeared once more than the one before. Its all-pass chain
//   delays a repeat's centre by a whole number of samples at every amount, so the lines are read
//   that much earlier. Going in, the chain is filled with what the earlier reads gave over its
//   length: at an amount of 0 it then gives exactly the plain reads, and the amount glides up from
//   there. Going out, the amount glides to 0 and stays there a whole chain's length, after which
//   the chain holds only plain reads, and the loop reads the lines directly again.
// - Freeze holds the loop: as the hold glides to 1 over 30 ms, the input into the lines fades to
//   nothing, the loop gain rises to exactly 1, and the chain (filters, drive, limiter) is faded
//   out of the path, so what the lines hold goes round unchanged; the motion's wander fades out
//   and the reads move to the nearest whole sample, where the interpolation gives back a stored
//   sample exactly: nothing decays and nothing grows, however long it is held. The diffuser
//   stays in, being all-pass: a frozen wash keeps smearing at the same level. The dry sound and
//   the mix go on; released, the hold glides back and the repeats fade as the feedback says.
namespace echo
{
namespace
{
constexpr double drivePresenceSeconds = 0.02;
} // namespace

void Loop::prepareAddedStages (double rate)
{
    added.driveIn = added.diffusionIn = added.holdIn = false;
    added.diffuser.prepare (rate, 0);
    added.drivePresence.reset (rate, drivePresenceSeconds);
    added.drivePresence.setCurrentAndTargetValue (0.0f);
    added.diffusionIdle = 0;
    for (int line = 0; line < 2; ++line)
        added.diffusionDelay[(std::size_t) line] = (float) added.diffuser.delaySamples (line);
    added.shortestRead = (float) (rate * 0.001 * (double) wideLeftRatio);
}

void Loop::placeAddedStages (const Engine& lines) noexcept
{
    const auto& presence = added.drivePresence;
    added.driveIn = presence.getCurrentValue() > 0.0f || presence.getTargetValue() > 0.0f;

    const auto& hold = smoother (Control::freeze);
    added.holdIn = hold.getCurrentValue() > 0.0f || hold.getTargetValue() > 0.0f;

    const auto& diffusion = smoother (Control::diffusion);
    if (! added.diffusionIn && diffusion.getTargetValue() > 0.0f)
    {
        // The reads the loop made on its last sample, earlier by the chain's delay, and so the
        // ones it made at that delay on the samples before.
        float delays[2] = { smoother (Control::stereo).getCurrentValue() * smoother (Control::delay).getCurrentValue(),
                            smoother (Control::delay).getCurrentValue() };
        const float wander = smoother (Control::motion).getCurrentValue() * (1.0f - hold.getCurrentValue());
        if (wander != 0.0f && clock > 0)
            motion.move (&delays[0], &delays[1], wander, 1, clock - 1);
        for (int line = 0; line < 2; ++line)
            delays[line] = stages::shiftedDelay (delays[line], hold.getCurrentValue(),
                                                 added.diffusionDelay[(std::size_t) line], added.shortestRead);
        added.diffuser.fillAsPureDelay (
            [&] (int lane, int samplesAgo)
            { return lane < 2 ? lines.read (lane, delays[lane] + (float) samplesAgo) : 0.0f; });
        added.diffusionIn = true;
        added.diffusionIdle = 0;
    }
    else if (added.diffusionIn && diffusion.getTargetValue() == 0.0f && ! diffusion.isSmoothing()
             && (float) added.diffusionIdle >= std::max (added.diffusionDelay[0], added.diffusionDelay[1]))
    {
        added.diffusionIn = false;
        added.diffuser.reset();
    }
}

void Loop::countDiffusionIdle (int length) noexcept
{
    if (! added.diffusionIn)
        return;
    added.diffusionIdle =
        coefficients.diffusion.gain == 0.0f ? std::min (manySilentWrites, added.diffusionIdle + length) : 0;
}

bool Loop::addedStagesAtRest() const noexcept { return ! added.drivePresence.isSmoothing(); }

bool Loop::addedStagesRestOnSilence() const noexcept
{
    // The drive keeps nothing; the diffuser gives exactly nothing from a state of nothing.
    return ! added.diffusionIn || added.diffuser.holdsSilence();
}

bool Loop::shiftDelays (SpanControls& controls, SpanReads& reads, int length) noexcept
{
    std::array<float, maxSpan> wander;
    bool wanders = false;
    for (int k = 0; k < length; ++k)
    {
        const auto i = (std::size_t) k;
        reads.leftDelay[i] = controls.ratio[i] * controls.delay[i];
        wander[i] = (controls.motionMoving ? controls.motion[i] : controls.motionSteady) * (1.0f - controls.hold[i]);
        wanders |= wander[i] != 0.0f;
    }
    if (wanders)
        motion.move (reads.leftDelay.data(), controls.delay.data(), wander.data(), length, controls.clock);
    const float leftDiffusion = added.diffusionIn ? added.diffusionDelay[0] : 0.0f;
    const float rightDiffusion = added.diffusionIn ? added.diffusionDelay[1] : 0.0f;
    for (int k = 0; k < length; ++k)
    {
        const auto i = (std::size_t) k;
        const float hold = controls.hold[i];
        reads.leftDelay[i] = stages::shiftedDelay (reads.leftDelay[i], hold, leftDiffusion, added.shortestRead);
        controls.delay[i] = stages::shiftedDelay (controls.delay[i], hold, rightDiffusion, added.shortestRead);
    }
    return delaysReachPastSpan (controls, reads, length);
}
} // namespace echo
