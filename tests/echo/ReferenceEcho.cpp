/*
 * Computes a two-line stereo echo one sample at a time. Once per block the controls become ramp
 * targets; then for each sample both circular lines are read at their smoothed delays, diffused if
 * that stage is in, mixed with the input under a ducking gain, and written back as input plus
 * feedback through the filter, drive and limiter chain. prepare must come first, since it sizes
 * the lines and sets the ramp lengths. Three rhythms run side by side: coefficients refresh every
 * 16 samples of a block, the ducker every 16 samples of the running clock, and the wander is
 * interpolated between points 64 samples apart.
 */
#include "echo/ReferenceEcho.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace reference
{
// Leaves current and target alone; clearing placed is what makes the next setTarget jump to its
// value instead of gliding from an old one.
void Echo::Ramp::start (int rampSteps)
{
    steps = rampSteps;
    countdown = 0;
    placed = false;
}

void Echo::Ramp::setTarget (float value)
{
    if (! placed)
    {
        current = target = value;
        placed = true;
        return;
    }
    // Targets are set again on each block, so a value equal to within float rounding must not
    // restart the ramp, or a glide longer than a block would keep stretching.
    const float diff = std::fabs (value - target);
    if (diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::fabs (value), std::fabs (target)))
        return;
    if (steps <= 0)
    {
        current = target = value;
        countdown = 0;
        return;
    }
    // A new target in mid-glide starts from wherever current is, over the full length: from 0.5 to
    // 1 in 4 steps adds 0.125 a sample.
    target = value;
    countdown = steps;
    step = (target - current) / (float) countdown;
}

// The last step assigns the target rather than adding once more, so rounding does not pile up and
// later tests against exactly 0 or a hold of exactly 1 work.
float Echo::Ramp::next()
{
    if (countdown <= 0)
        return target;
    --countdown;
    if (countdown > 0)
        current += step;
    else
        current = target;
    return current;
}

void Echo::prepare (double sampleRate)
{
    rate = sampleRate;
    // Six seconds is the longest read; the 8 spare samples leave room for the neighbours that the
    // interpolation touches.
    size = (int) std::ceil (sampleRate * 6.0) + 8;
    for (auto& l : lines)
        l.assign ((size_t) size, 0.0f);
    writePos = 0;
    delay.start ((int) std::floor (0.15 * sampleRate));
    ratio.start ((int) std::floor (0.15 * sampleRate));
    mixAmount.start ((int) std::floor (0.03 * sampleRate));
    feedback.start ((int) std::floor (0.03 * sampleRate));
    tone.start ((int) std::floor (0.05 * sampleRate));
    highLog2.start ((int) std::floor (0.05 * sampleRate));
    lowLog2.start ((int) std::floor (0.05 * sampleRate));
    duckAmount.start ((int) std::floor (0.05 * sampleRate));
    motionAmount.start ((int) std::floor (0.05 * sampleRate));
    driveAmount.start ((int) std::floor (0.05 * sampleRate));
    diffusionAmount.start ((int) std::floor (0.05 * sampleRate));
    hold.start ((int) std::floor (0.03 * sampleRate));
    drivePresence.start ((int) std::floor (0.02 * sampleRate));
    driveIn = diffusionIn = holdIn = false;
    for (int line = 0; line < 2; ++line)
    {
        diffusers[line].prepare (sampleRate, line);
    }
    diffusionIdle = 0;
    highOn = lowOn = false;
    chains[0] = chains[1] = Chain {};

    clock = 0;
    // The ducker's factors are per 16-sample interval, not per sample: at 48 kHz the envelope
    // falls by exp(-16/384), about 0.959, each interval. Changing the interval in processBlock
    // means changing the 16 here too.
    holdFactor = (float) std::exp (-16.0 / (0.008 * sampleRate));
    attack = (float) (1.0 - std::exp (-16.0 / (0.002 * sampleRate)));
    release = (float) (1.0 - std::exp (-16.0 / (0.06 * sampleRate)));
    envelope = dip = peak = 0;
    gainFrom = gainTo = 1;
    listening = false;
}

// Turns the peak gathered over the previous interval into the gain to reach by the end of the
// coming one. Starting from the last gainTo keeps the gain continuous across intervals.
void Echo::duckerInterval (float amount)
{
    gainFrom = gainTo;
    // Sleeps only when the dip has fully recovered as well, so turning the amount to 0 lets the
    // gain come back smoothly first.
    if (amount == 0 && dip == 0)
    {
        listening = false;
        envelope = peak = 0;
        gainFrom = gainTo = 1;
        return;
    }
    envelope = std::max (peak, envelope * holdFactor);
    if (envelope < 0.001f)
        envelope = 0;
    envelope = std::min (envelope, 16.0f);
    float target = 0;
    if (envelope > 0)
    {
        // 6.0206 times log2 is 20 log10. The dip rises along a smooth curve from none at -54 dB to
        // its full depth at -30 dB; at -42 dB, x is 0.5 and a full amount asks for 15 dB.
        const float db = 6.0206f * log2f (envelope);
        const float x = std::clamp ((db + 54.0f) / 24.0f, 0.0f, 1.0f);
        target = amount * 30.0f * (x * x * (3.0f - 2.0f * x));
    }
    dip += (target > dip ? attack : release) * (target - dip);
    // The release approaches 0 exponentially, so the remainder is cut off here to let the sleep
    // test above succeed.
    if (target == 0 && dip < 0.01f)
        dip = 0;
    gainTo = exp2f (dip * (-1.0f / 6.0206f));
    peak = 0;
    listening = true;
}

// sin (2 pi turns): the turn folded to within a quarter of zero, then the sine's Taylor series to
// the 13th power, summed from its highest term down.
double Echo::sineOfTurns (double turns)
{
    // Leaves t between -0.5 and 0.5; the branches then mirror it about a quarter turn, where the
    // sine is equal: 0.4 becomes 0.1.
    double t = turns - std::floor (turns + 0.5);
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
    const double x = 6.283185307179586 * t;
    double series = 0;
    for (int power = 13; power >= 1; power -= 2)
    {
        double factorial = 1;
        for (int k = 2; k <= power; ++k)
            factorial *= k;
        // Signs alternate with the odd powers: plus for 1, 5, 9 and 13, minus for 3, 7 and 11.
        const double term = (power % 4 == 1 ? 1.0 : -1.0) / factorial;
        series = power == 13 ? term : series * (x * x) + term;
    }
    return x * series;
}

// Sum of three slow sines, in samples of delay, at 64-sample interval j. It keeps no state, so the
// same j gives the same value in whatever order it is asked for.
float Echo::wander (int line, std::uint64_t j) const
{
    const double golden = 1.6180339887498949, twoPi = 6.283185307179586;
    const double hz[2][3] = { { 0.53, 0.53 * golden, 6.1 }, { 0.58, 0.58 * golden, 6.7 } };
    const double cents[3] = { 8.0, 5.0, 2.0 };
    const double start[2][3] = { { 0.0, 0.31, 0.62 }, { 0.5, 0.83, 0.14 } };
    double sum = 0;
    for (int i = 0; i < 3; ++i)
    {
        // A sine of this depth bends the pitch by the given cents at its steepest, because the
        // read speed changes by depth times angular frequency over rate. At 48 kHz, 8 cents at
        // 0.53 Hz needs about 67 samples.
        const double depth = (std::exp2 (cents[i] / 1200.0) - 1.0) * rate / (twoPi * hz[line][i]);
        // The sine as a phasor: set from the clock at the last multiple of 16 intervals, then
        // turned by one interval's angle up to j.
        const double perInterval = hz[line][i] * 64.0 / rate;
        // For j = 37 the phasor is set at 32 and turned five times; the restart keeps rounding
        // from building up.
        const std::uint64_t fresh = j - j % 16;
        double cycle = (double) fresh * perInterval + start[line][i];
        cycle -= std::floor (cycle);
        double c = sineOfTurns (cycle + 0.25), s = sineOfTurns (cycle);
        const double turnC = sineOfTurns (perInterval + 0.25), turnS = sineOfTurns (perInterval);
        for (std::uint64_t k = fresh; k < j; ++k)
        {
            const double c2 = c * turnC - s * turnS;
            s = s * turnC + c * turnS;
            c = c2;
        }
        sum += depth * s;
    }
    return (float) sum;
}

// Draws a straight line between the wander at the two interval ends: sample 100 lies in interval
// 1, 36/64 of the way to interval 2. The result stays within 0.75 ms and 6 s, so the read remains
// inside the line.
float Echo::wandered (int line, float d, float amount, std::uint64_t at) const
{
    const float shortest = (float) (rate * 0.001 * 0.75), longest = (float) (rate * 6.0);
    const std::uint64_t j = at / 64;
    const float through = (float) (at % 64) * (1.0f / 64.0f);
    const float w = wander (line, j);
    return std::clamp (d + amount * (w + (wander (line, j + 1) - w) * through), shortest, longest);
}

// The diffuser delays what goes round by its whole chain: the lines are read that much earlier;
// as the hold takes over, at the nearest whole sample; never nearer than the shortest read.
float Echo::shifted (int line, float d, float holdNow) const
{
    const float shortest = (float) (rate * 0.001 * 0.75);
    d = d - (diffusionIn ? (float) diffusers[line].delaySamples() : 0.0f);
    // At a full hold the delay is a whole number, so readLine returns stored samples untouched and
    // the held loop is not dulled by interpolation on each pass.
    if (holdNow > 0)
        d = d + holdNow * ((float) (int) (d + 0.5f) - d);
    if (d < shortest)
        d = shortest;
    return d;
}

// Decides once per block which optional stages run. It needs this block's targets already set and
// the ramps not yet advanced. Drive and hold stay in while their ramps are above 0 or heading
// there, so they fade out before being skipped.
void Echo::placeAddedStages()
{
    driveIn = drivePresence.current > 0 || drivePresence.target > 0;
    holdIn = hold.current > 0 || hold.target > 0;

    if (! diffusionIn && diffusionAmount.target > 0)
    {
        // Filled with what the reads earlier by the chain's delay gave on the samples before, the
        // chain at a gain of 0 gives the plain reads on.
        diffusionIn = true;
        for (int line = 0; line < 2; ++line)
        {
            // Rebuilds the delay last used, from the ramps' current values and the wander at clock
            // - 1, the last sample processed.
            float d = line == 0 ? ratio.current * delay.current : delay.current;
            const float motion = motionAmount.current * (1.0f - hold.current);
            if (motion != 0 && clock > 0)
                d = wandered (line, d, motion, clock - 1);
            // diffusionIn is already true here, which is what makes shifted take off the chain's
            // delay.
            d = shifted (line, d, hold.current);
            diffusers[line].fillAsPureDelay ([&] (int, int k) { return readLine (line, d + (float) k); });
        }
        diffusionIdle = 0;
    }
    else if (diffusionIn && diffusionAmount.target == 0 && diffusionAmount.countdown == 0
             && diffusionIdle >= std::max (diffusers[0].delaySamples(), diffusers[1].delaySamples()))
    {
        // Reached once the amount has settled at 0 and the chain has run at zero gain for at least
        // its longer delay, so going back to the plain reads joins up with what it was giving.
        diffusionIn = false;
        for (auto& diffuser : diffusers)
            diffuser.reset();
    }
}

// Cubic Hermite interpolation over four neighbouring samples: f = 0 gives y0 exactly, and as f
// nears 1 it meets y1 with a matching slope. d counts back from writePos, the slot about to be
// written.
float Echo::readLine (int line, float d) const
{
    float pos = (float) writePos - d;
    while (pos < 0)
        pos += (float) size;
    const int i = (int) pos;
    const float f = pos - (float) i;
    const auto& l = lines[line];
    // A slightly negative pos can round up to size itself when wrapped, so each index is taken
    // modulo size.
    const float ym1 = l[(size_t) (((i - 1) % size + size) % size)];
    const float y0 = l[(size_t) (i % size)];
    const float y1 = l[(size_t) ((i + 1) % size)];
    const float y2 = l[(size_t) ((i + 2) % size)];
    const float c = 0.5f * (y1 - ym1);
    const float v = y0 - y1;
    const float w = c + v;
    const float a = w + v + 0.5f * (y2 - y0);
    const float b = w + a;
    return ((a * f - b) * f + c) * f + y0;
}

// Reads the ramps' current values without advancing them, so it can run at any rate beside the
// per-sample next() calls.
void Echo::computeCoefficients()
{
    const float sr = (float) rate;
    const float t = tone.current;
    float fL = 16000.0f;
    // Tone below 0 lowers the low-pass from 16 kHz to 500 Hz at -1; above 0 it raises the
    // high-pass from 20 Hz to 1500 Hz at 1. Both curves meet their resting corners at 0.
    if (t < 0)
        fL = 16000.0f * exp2f (-5.0f * powf (-t, 0.8f));
    float fH = 20.0f;
    if (t > 0)
        fH = 20.0f * powf (75.0f, powf (t, 0.7f));
    toneLow = 1.0f - expf (-6.2831855f * std::min (fL, 0.45f * sr) / sr);
    toneHigh = expf (-6.2831855f * fH / sr);
    driveCoefficients = family::dsp::driveCoefficients (driveAmount.current);
    diffusionCoefficients = family::dsp::diffuserCoefficients (diffusionAmount.current);

    const float fHP = exp2f (highLog2.current);
    const float fLP = std::min (exp2f (lowLog2.current), 0.45f * sr);
    // At the ends of their ranges, 20 Hz and 20 kHz, the two filters are skipped altogether.
    highOn = fHP > 20.5f;
    lowOn = fLP < 19000.0f;
    const double pi = 3.14159265358979323846;
    for (int which = 0; which < 2; ++which)
    {
        const double f = which == 0 ? fHP : fLP;
        const double w0 = 2.0 * pi * f / rate;
        // Dividing by the square root of 2 gives a Q of 0.707, the flat Butterworth response.
        // Coefficients are stored as b0, b1, b2, a1, a2, already divided by a0.
        const double alpha = std::sin (w0) / 1.41421356;
        const double a0 = 1.0 + alpha;
        const double cs = std::cos (w0);
        float* c = which == 0 ? hpc : lpc;
        const double b0 = which == 0 ? (1.0 + cs) / 2.0 : (1.0 - cs) / 2.0;
        const double b1 = which == 0 ? -(1.0 + cs) : (1.0 - cs);
        c[0] = (float) (b0 / a0);
        c[1] = (float) (b1 / a0);
        c[2] = (float) (b0 / a0);
        c[3] = (float) (-2.0 * cs / a0);
        c[4] = (float) ((1.0 - alpha) / a0);
    }
}

// Order matters: tone, high-pass and low-pass, drive, then limiter, with the hold bypass last so
// that a full hold also skips the limiter. The filters go on running during a hold, which keeps
// their state current for the release.
float Echo::runChain (int line, float x, float presence, float holdNow)
{
    Chain& ch = chains[line];
    const float routed = x;
    ch.low1 = ch.low1 + toneLow * (x - ch.low1);
    ch.low2 = ch.low2 + toneLow * (ch.low1 - ch.low2);
    ch.highOut = toneHigh * (ch.highOut + ch.low2 - ch.highIn);
    ch.highIn = ch.low2;
    x = ch.highOut;
    for (int which = 0; which < 2; ++which)
    {
        const bool on = which == 0 ? highOn : lowOn;
        float* s = which == 0 ? ch.hp : ch.lp;
        const float* c = which == 0 ? hpc : lpc;
        if (! on)
        {
            // Cleared while skipped, so a filter coming back does not ring with old state.
            s[0] = s[1] = 0;
            continue;
        }
        const float y = c[0] * x + s[0];
        s[0] = c[1] * x - c[3] * y + s[1];
        s[1] = c[2] * x - c[4] * y;
        x = y;
    }
    // The drive before the limiter, crossfaded in from the plain chain.
    if (driveIn)
        x = x * (1.0f - presence) + family::dsp::drive (x, driveCoefficients) * presence;
    // Up to 0.5 the signal passes unchanged; beyond it the curve starts at slope 1, so there is no
    // corner, and levels off towards 1. An input of 1.0 gives about 0.88.
    if (std::fabs (x) > 0.5f)
    {
        const float y = 0.5f + 0.5f * tanhf (2.0f * (std::fabs (x) - 0.5f));
        x = x > 0 ? y : -y;
    }
    // Holding, the loop takes what came round instead of what the chain made of it.
    if (holdIn)
        x = x * (1.0f - holdNow) + routed * holdNow;
    return x;
}

// Works in place. right may be null, in which case the left input feeds both lines and only left
// is written. Controls are read once per block and the ramps smooth them per sample.
void Echo::processBlock (const RawControls& k, double hostBpm, float* left, float* right, int n)
{
    const double bpm = hostBpm > 1.0 ? hostBpm : 120.0;
    float seconds;
    if (k[ids::sync] > 0.5f)
    {
        static const float beats[] = { 0.125f,   1.0f / 6, 0.25f, 0.375f,   1.0f / 3, 0.5f, 0.75f,
                                       2.0f / 3, 1.0f,     1.5f,  4.0f / 3, 2.0f,     3.0f, 4.0f };
        // Tempo is held to 20 to 400 bpm, with 120 standing in when the host gives 1 or less.
        const double spb = bpm < 20 ? 3.0 : 60.0 / std::min (bpm, 400.0);
        const int idx = std::clamp ((int) std::lround (k[ids::note]), 0, 13);
        double t = spb * (double) beats[idx];
        // Halving keeps the echo in time with the beat: 4 beats at 30 bpm is 8 s and becomes 4 s.
        while (t > 6.0)
            t /= 2;
        seconds = (float) t;
    }
    else
    {
        seconds = k[ids::time] * 0.001f;
    }

    // The corners glide in log2 so the sweep is even in octaves; the constants are log2 of 20 and
    // of 500, the lower limits.
    highLog2.setTarget (k[ids::highpass] < 20 ? 4.321928f : log2f (std::min (k[ids::highpass], 2000.0f)));
    lowLog2.setTarget (k[ids::lowpass] < 500 ? 8.965784f : log2f (std::min (k[ids::lowpass], 20000.0f)));
    delay.setTarget ((float) (rate * std::clamp ((double) seconds, 0.001, 6.0)));
    // Full feedback is a gain of 0.95; the hold alone brings it up to 1.
    feedback.setTarget (k[ids::feedback] < 0 ? 0.0f : std::min (k[ids::feedback], 100.0f) * 0.01f * 0.95f);
    tone.setTarget (std::clamp (k[ids::tone], -100.0f, 100.0f) * 0.01f);
    mixAmount.setTarget (std::clamp (k[ids::mix], 0.0f, 100.0f) / 100.0f);
    const int mode = std::clamp ((int) std::lround (k[ids::stereo]), 0, 3);
    ratio.setTarget (mode == 2 ? 0.75f : 1.0f);
    duckAmount.setTarget (std::clamp (k[ids::duck], 0.0f, 100.0f) / 100.0f);
    motionAmount.setTarget (std::clamp (k[ids::motion], 0.0f, 100.0f) / 100.0f);
    driveAmount.setTarget (std::clamp (k[ids::drive], 0.0f, 100.0f) / 100.0f);
    diffusionAmount.setTarget (std::clamp (k[ids::diffusion], 0.0f, 100.0f) / 100.0f);
    hold.setTarget (k[ids::freeze] > 0.5f ? 1.0f : 0.0f);
    drivePresence.setTarget (driveAmount.target > 0 ? 1.0f : 0.0f);
    placeAddedStages();

    for (int i = 0; i < n; ++i)
    {
        if (i % 16 == 0)
            computeCoefficients();
        // Each ramp must advance exactly once per sample, even where the result is dropped,
        // because computeCoefficients reads its current value.
        const float D = delay.next();
        const float g = feedback.next();
        const float m = mixAmount.next();
        tone.next();
        highLog2.next();
        lowLog2.next();
        const float r = ratio.next();
        const float duck = duckAmount.next();
        driveAmount.next();
        diffusionAmount.next();
        const float h = hold.next();
        const float presence = drivePresence.next();
        // Holding, the tape stops wandering.
        const float motion = motionAmount.next() * (1.0f - h);
        // Equal-power mix: at half, both gains are about 0.707. At full mix the float cosine
        // leaves a dry share of around 4e-8, not exactly 0.
        const float wet = sinf (m * 1.5707964f);
        const float dry = cosf (m * 1.5707964f);

        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        const unsigned pos = (unsigned) (clock % 16);
        const float along = (float) pos * (1.0f / 16.0f);

        float delayL = r * D, delayR = D;
        if (motion != 0)
        {
            delayL = wandered (0, delayL, motion, clock);
            delayR = wandered (1, delayR, motion, clock);
        }
        if (driveIn || diffusionIn || holdIn)
        {
            delayL = shifted (0, delayL, h);
            delayR = shifted (1, delayR, h);
        }
        float wetL = readLine (0, delayL);
        float wetR = readLine (1, delayR);
        // Each repeat smeared once more on its way to the feedback and the mix.
        if (diffusionIn)
        {
            wetL = diffusers[0].process (wetL, diffusionCoefficients);
            wetR = diffusers[1].process (wetR, diffusionCoefficients);
            // Counts samples at zero gain for placeAddedStages; the cap keeps a long idle stretch
            // from overflowing the int.
            diffusionIdle = diffusionCoefficients.gain == 0 ? std::min (1 << 30, diffusionIdle + 1) : 0;
        }

        // Runs before this sample joins the peak, so the gain answers the 16 samples before it.
        if (pos == 0)
            duckerInterval (duck);
        if (listening)
            peak = std::max ({ peak, std::fabs (inL), std::fabs (inR) });
        const float ducked = wet * (gainFrom + (gainTo - gainFrom) * along);
        // Holding, no new input reaches the lines and the loop gain rises to exactly 1.
        float feedL = inL, feedR = inR, gain = g;
        if (holdIn)
        {
            feedL = inL * (1.0f - h);
            feedR = inR * (1.0f - h);
            // With g = 0.5 and the hold halfway, the gain is 0.75; at a full hold it is exactly 1
            // whatever g is.
            gain = g * (1.0f - h) + h;
        }
        float xL, xR;
        if (right == nullptr || mode == 0 || mode == 2)
        {
            xL = feedL + gain * wetL;
            xR = feedR + gain * wetR;
        }
        else if (mode == 1)
        {
            // The summed input enters the left line alone and the right line hears just the left's
            // repeats, so the echoes alternate sides. The last branch also crosses the feedback
            // but keeps each input on its own side.
            xL = 0.5f * (feedL + feedR) + gain * wetR;
            xR = gain * wetL;
        }
        else
        {
            xL = feedL + gain * wetR;
            xR = feedR + gain * wetL;
        }
        // Both lines are written after both reads, so neither side sees the other's new sample.
        // Ducking and mix act on the output alone and leave the repeats in the loop untouched.
        lines[0][(size_t) writePos] = runChain (0, xL, presence, h);
        lines[1][(size_t) writePos] = runChain (1, xR, presence, h);
        left[i] = wetL * ducked + inL * dry;
        if (right != nullptr)
            right[i] = wetR * ducked + inR * dry;
        writePos = (writePos + 1) % size;
        ++clock;
    }
}
} // namespace reference
