#include "echo/Loop.h"

#include "family/dsp/EqualPower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

// The loop's controls: where the smoothers head from each block's controls, how they move span by
// span, and what the loop filters and the mix compute from them.
namespace echo
{
namespace
{
constexpr float log2Of20Hz = 4.321928f;
constexpr float log2Of500Hz = 8.965784f;
} // namespace

void Loop::prepare (Engine& lines, double newSampleRate, const Controls& current)
{
    lines.prepare (newSampleRate);
    sampleRateDouble = newSampleRate;
    sampleRate = (float) newSampleRate;

    for (const auto& row : controlTable)
        smoother (row.control).reset (newSampleRate, row.rampSeconds);
    prepareAddedStages (newSampleRate);
    // A render starts where the controls stand, with no glide towards them: the smoothers start at
    // the controls of now, and the first block's, which may know a tempo the host tells only
    // then, place them again.
    moveSmoothers (current, newSampleRate, true);
    startAtTargets = true;

    coefficients.highPassOn = false;
    coefficients.lowPassOn = false;
    chains = {};
    coefficientsValid = false;
    gains.valid = false;
    targetsSet = false;
    silentWrites = manySilentWrites;
    asleep = false;

    ducker.prepare (newSampleRate);
    // The motion keeps every delay within those the controls can ask for.
    motion.prepare (newSampleRate, (float) (newSampleRate * 0.001 * (double) wideLeftRatio),
                    (float) (newSampleRate * lineSeconds));
    clock = 0;
}

void Loop::setTarget (Smoother& smoother, float target) noexcept
{
    // Targets that differ only by rounding noise leave a running ramp alone.
    const float present = smoother.getTargetValue();
    const float difference = std::abs (target - present);
    if (difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (target), std::abs (present)))
        return;
    smoother.setTargetValue (target);
}

namespace
{
// Two blocks' controls compared bit for bit: a library call would cost more than the comparison.
// One control at a time, leaving at the first that differs: the block's controls were stored one
// by one just before, and the compiler's wider loads of them (for a loop without an early exit)
// waited for those stores to reach the cache.
bool sameBits (const Controls& a, const Controls& b) noexcept
{
    for (std::size_t i = 0; i < numControls; ++i)
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a.raw[i], sizeof (x));
        std::memcpy (&y, &b.raw[i], sizeof (y));
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

void Loop::setTargets (const Controls& c, double rate) noexcept
{
    // Setting the same targets again changes nothing: most blocks skip the conversions.
    if (targetsSet && rate == targetsRate && sameBits (c, targetsFrom))
        return;
    targetsSet = true;
    targetsRate = rate;
    targetsFrom = c;

    moveSmoothers (c, rate, std::exchange (startAtTargets, false));
}

namespace targets
{
float delaySamples (float seconds, double rate) noexcept
{
    return (float) (rate * std::clamp ((double) seconds, 0.001, lineSeconds));
}

float loopGain (float percent, double) noexcept { return loopGainOf (percent); }
float toneAmount (float percent, double) noexcept { return std::clamp (percent, -100.0f, 100.0f) * 0.01f; }

float highPassLog2 (float hz, double) noexcept { return hz < 20.0f ? log2Of20Hz : log2f (std::min (hz, 2000.0f)); }

float lowPassLog2 (float hz, double) noexcept { return hz < 500.0f ? log2Of500Hz : log2f (std::min (hz, 20000.0f)); }

float mixAmount (float percent, double) noexcept { return std::clamp (percent, 0.0f, 100.0f) / 100.0f; }
float leftRatio (float stereoChoice, double) noexcept { return leftRatioOf (stereoModeOf (stereoChoice)); }
float duckAmount (float percent, double) noexcept { return std::clamp (percent, 0.0f, 100.0f) / 100.0f; }
float motionAmount (float percent, double) noexcept { return std::clamp (percent, 0.0f, 100.0f) / 100.0f; }
float driveAmount (float percent, double) noexcept { return std::clamp (percent, 0.0f, 100.0f) / 100.0f; }
float diffusionAmount (float percent, double) noexcept { return std::clamp (percent, 0.0f, 100.0f) / 100.0f; }
float freezeHold (float onOff, double) noexcept { return onOff > 0.5f ? 1.0f : 0.0f; }
} // namespace targets

void Loop::moveSmoothers (const Controls& c, double rate, bool place) noexcept
{
    for (const auto& row : controlTable)
    {
        const float target = row.target (c[row.control], rate);
        if (place)
            smoother (row.control).setCurrentAndTargetValue (target);
        else
            setTarget (smoother (row.control), target);
    }
    mode = stereoModeOf (c[Control::stereo]);
    // The drive fades in while it is asked for at all, and out once it is not.
    const float presence = smoother (Control::drive).getTargetValue() > 0.0f ? 1.0f : 0.0f;
    if (place)
        added.drivePresence.setCurrentAndTargetValue (presence);
    else
        setTarget (added.drivePresence, presence);
}

bool Loop::coefficientsCurrent() const noexcept
{
    return coefficientsValid && coefficientsTone == smoother (Control::tone).getCurrentValue()
        && coefficientsHighPass == smoother (Control::highPass).getCurrentValue()
        && coefficientsLowPass == smoother (Control::lowPass).getCurrentValue()
        && coefficientsDrive == smoother (Control::drive).getCurrentValue()
        && coefficientsDiffusion == smoother (Control::diffusion).getCurrentValue();
}

void Loop::updateCoefficients() noexcept
{
    if (coefficientsCurrent())
        return;
    const float tone = smoother (Control::tone).getCurrentValue();
    const float highPass = smoother (Control::highPass).getCurrentValue();
    const float lowPass = smoother (Control::lowPass).getCurrentValue();

    coefficients.tone = family::dsp::toneTiltCoefficients (tone, sampleRate);

    const float highPassHz = exp2f (highPass);
    const float lowPassHz = std::min (exp2f (lowPass), 0.45f * sampleRate);
    coefficients.highPassOn = highPassHz > highPassInAboveHz;
    coefficients.lowPassOn = lowPassHz < lowPassInBelowHz;
    coefficients.highPass = family::dsp::butterworthHighPass (highPassHz, sampleRateDouble);
    coefficients.lowPass = family::dsp::butterworthLowPass (lowPassHz, sampleRateDouble);

    const float drive = smoother (Control::drive).getCurrentValue();
    const float diffusion = smoother (Control::diffusion).getCurrentValue();
    coefficients.drive = family::dsp::driveCoefficients (drive);
    coefficients.diffusion = family::dsp::diffuserCoefficients (diffusion);
    coefficientsDrive = drive;
    coefficientsDiffusion = diffusion;

    coefficientsTone = tone;
    coefficientsHighPass = highPass;
    coefficientsLowPass = lowPass;
    coefficientsValid = true;
}

void Loop::restFiltersOutOfPath() noexcept
{
    // A filter out of the path rests, so that it restarts cleanly when it comes back in.
    if (! coefficients.highPassOn)
        chains.highPass = {};
    if (! coefficients.lowPassOn)
        chains.lowPass = {};
}

void Loop::MixGains::update (float newMix) noexcept
{
    if (valid && newMix == mix)
        return;
    family::dsp::equalPowerGains (&newMix, &wet, &dry, 1);
    mix = newMix;
    valid = true;
}

namespace
{
// A smoother at rest gives its target on every sample, so its interval fills at once.
template <typename Smoother, std::size_t size>
void fill (std::array<float, size>& values, Smoother& smoother, int length) noexcept
{
    if (! smoother.isSmoothing())
    {
        values.fill (smoother.getTargetValue());
        return;
    }
    // A local copy stays in registers: stores to the values cannot alias it.
    auto moving = smoother;
    for (int k = 0; k < length; ++k)
        values[(std::size_t) k] = moving.getNextValue();
    smoother = moving;
}

// Fills the values of a moving smoother's interval; false, leaving them, when it rests.
template <typename Smoother, std::size_t size>
bool fillWhileMoving (std::array<float, size>& values, Smoother& smoother, int length) noexcept
{
    if (! smoother.isSmoothing())
        return false;
    fill (values, smoother, length);
    return true;
}
} // namespace

void Loop::advanceControls (SpanControls& controls, int length) noexcept
{
    fill (controls.delay, smoother (Control::delay), length);
    fill (controls.feedback, smoother (Control::feedback), length);
    fill (controls.ratio, smoother (Control::stereo), length);

    auto& mix = smoother (Control::mix);
    auto mixGains = gains;
    if (! mix.isSmoothing())
    {
        mixGains.update (mix.getTargetValue());
        controls.wet.fill (mixGains.wet);
        controls.dry.fill (mixGains.dry);
    }
    else
    {
        // The glide first, then the gains for the whole span at once.
        std::array<float, maxSpan> mixValues;
        fill (mixValues, mix, length);
        family::dsp::equalPowerGains (mixValues.data(), controls.wet.data(), controls.dry.data(), length);
        if (length > 0)
            mixGains = { mixValues[(std::size_t) length - 1], controls.wet[(std::size_t) length - 1],
                         controls.dry[(std::size_t) length - 1], true };
    }
    gains = mixGains;

    controls.ducked =
        ! ducker.idle() || smoother (Control::duck).isSmoothing() || smoother (Control::duck).getTargetValue() != 0.0f;
    controls.duckSteady = smoother (Control::duck).getTargetValue();
    controls.duckMoving = fillWhileMoving (controls.duck, smoother (Control::duck), length);
    controls.motionSteady = smoother (Control::motion).getTargetValue();
    controls.motionMoving = fillWhileMoving (controls.motion, smoother (Control::motion), length);
    if (addedStagesInPath())
    {
        fill (controls.hold, smoother (Control::freeze), length);
        fill (controls.drivePresence, added.drivePresence, length);
    }

    // These only feed the coefficients at the start of each interval.
    for (const auto& row : controlTable)
        if (auto& moving = smoother (row.control); row.feedsCoefficients && moving.isSmoothing())
        {
            auto local = moving;
            for (int k = 0; k < length; ++k)
                local.getNextValue();
            moving = local;
        }
}

bool Loop::coefficientsAtRest() const noexcept
{
    for (const auto& row : controlTable)
        if (row.feedsCoefficients && smoother (row.control).isSmoothing())
            return false;
    return true;
}

bool Loop::atRest() const noexcept
{
    for (const auto& moving : smoothers)
        if (moving.isSmoothing())
            return false;
    return addedStagesAtRest();
}
} // namespace echo
