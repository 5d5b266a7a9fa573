#include "echo/Loop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace echo
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float log2Of20Hz = 4.321928f;
constexpr float log2Of500Hz = 8.965784f;
constexpr float log2Of20kHz = 14.287712f;
constexpr float highPassThresholdHz = 20.5f;
constexpr float lowPassThresholdHz = 19000.0f;
constexpr double butterworthTwoQ = 1.41421356;

// The lines' inputs for each way of feeding them; the output always takes wetL left, wetR right.
struct StereoRouting
{
    static constexpr bool mono = false;
    static void route (float inL, float inR, float wetL, float wetR, float g, float& xL, float& xR) noexcept
    {
        xL = inL + g * wetL;
        xR = inR + g * wetR;
    }
};

struct PingPongRouting
{
    static constexpr bool mono = false;
    static void route (float inL, float inR, float wetL, float wetR, float g, float& xL, float& xR) noexcept
    {
        xL = 0.5f * (inL + inR) + g * wetR;
        xR = g * wetL;
    }
};

struct CrossRouting
{
    static constexpr bool mono = false;
    static void route (float inL, float inR, float wetL, float wetR, float g, float& xL, float& xR) noexcept
    {
        xL = inL + g * wetR;
        xR = inR + g * wetL;
    }
};

struct MonoRouting
{
    static constexpr bool mono = true;
    static void route (float inL, float, float wetL, float wetR, float g, float& xL, float& xR) noexcept
    {
        xL = inL + g * wetL;
        xR = inL + g * wetR;
    }
};

BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}
} // namespace

float softLimit (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (! (magnitude > 0.5f))
        return x;
    const float limited = 0.5f + 0.5f * tanhf (2.0f * (magnitude - 0.5f));
    return x < 0.0f ? -limited : limited;
}

ToneCoefficients toneCoefficients (float t, float sr) noexcept
{
    const float lowCorner = t >= 0.0f ? 16000.0f : 16000.0f * exp2f (-5.0f * powf (-t, 0.8f));
    const float highCorner = t <= 0.0f ? 20.0f : 20.0f * powf (75.0f, powf (t, 0.7f));
    return { 1.0f - expf (-twoPi * std::min (lowCorner, 0.45f * sr) / sr),
             expf (-twoPi * highCorner / sr) };
}

BiquadCoefficients butterworthHighPass (double frequency, double sampleRate) noexcept
{
    const double w0 = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / butterworthTwoQ;
    return normalised ((1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0,
                       1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
}

BiquadCoefficients butterworthLowPass (double frequency, double sampleRate) noexcept
{
    const double w0 = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / butterworthTwoQ;
    return normalised ((1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0,
                       1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
}

void Loop::prepare (double newSampleRate)
{
    sampleRateDouble = newSampleRate;
    sampleRate = (float) newSampleRate;

    const auto start = [newSampleRate] (Smoother& s, double rampSeconds, float value)
    {
        s.reset (newSampleRate, rampSeconds);
        s.setCurrentAndTargetValue (value);
    };
    start (delaySamples, 0.15, 0.3f * sampleRate);
    start (leftRatio, 0.15, 1.0f);
    start (mixAmount, 0.03, 0.3f);
    start (feedbackGain, 0.03, 0.4f);
    start (toneAmount, 0.05, 0.0f);
    start (highPassLog2, 0.05, log2Of20Hz);
    start (lowPassLog2, 0.05, log2Of20kHz);

    coefficients.highPassOn = false;
    coefficients.lowPassOn = false;
    chains = {};
    coefficientsValid = false;
    gainsValid = false;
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

void Loop::setTargets (const Controls& c, double rate) noexcept
{
    setTarget (highPassLog2, c.highPassHz < 20.0f ? log2Of20Hz : log2f (std::min (c.highPassHz, 2000.0f)));
    setTarget (lowPassLog2, c.lowPassHz < 500.0f ? log2Of500Hz : log2f (std::min (c.lowPassHz, 20000.0f)));
    setTarget (delaySamples, (float) (rate * std::clamp ((double) c.delaySeconds, 0.001, Engine::lineSeconds)));
    setTarget (feedbackGain, c.feedbackPercent < 0.0f ? 0.0f : std::min (c.feedbackPercent, 100.0f) * 0.01f * 0.95f);
    setTarget (toneAmount, std::clamp (c.tonePercent, -100.0f, 100.0f) * 0.01f);
    setTarget (mixAmount, std::clamp (c.mixPercent, 0.0f, 100.0f) / 100.0f);

    mode = (StereoMode) std::clamp ((int) std::lround (c.stereoChoice), 0, 3);
    setTarget (leftRatio, mode == StereoMode::wide ? 0.75f : 1.0f);
}

void Loop::updateCoefficients() noexcept
{
    const float tone = toneAmount.getCurrentValue();
    const float highPass = highPassLog2.getCurrentValue();
    const float lowPass = lowPassLog2.getCurrentValue();
    if (coefficientsValid && tone == coefficientsTone && highPass == coefficientsHighPass
        && lowPass == coefficientsLowPass)
        return;

    coefficients.tone = toneCoefficients (tone, sampleRate);

    const float highPassHz = exp2f (highPass);
    const float lowPassHz = std::min (exp2f (lowPass), 0.45f * sampleRate);
    coefficients.highPassOn = highPassHz > highPassThresholdHz;
    coefficients.lowPassOn = lowPassHz < lowPassThresholdHz;
    coefficients.highPass = butterworthHighPass (highPassHz, sampleRateDouble);
    coefficients.lowPass = butterworthLowPass (lowPassHz, sampleRateDouble);

    coefficientsTone = tone;
    coefficientsHighPass = highPass;
    coefficientsLowPass = lowPass;
    coefficientsValid = true;
}

void Loop::updateMixGains (float mix) noexcept
{
    if (gainsValid && mix == gainsMix)
        return;
    wetGain = std::sin (mix * halfPi);
    dryGain = std::cos (mix * halfPi);
    gainsMix = mix;
    gainsValid = true;
}

template <typename Routing>
void Loop::run (Engine& engine, float* left, float* right, int begin, int end) noexcept
{
    for (int i = begin; i < end; ++i)
    {
        const float d = delaySamples.getNextValue();
        const float g = feedbackGain.getNextValue();
        updateMixGains (mixAmount.getNextValue());
        toneAmount.getNextValue();
        highPassLog2.getNextValue();
        lowPassLog2.getNextValue();
        const float r = leftRatio.getNextValue();

        const float inL = left[i];
        const float inR = Routing::mono ? inL : right[i];
        const float wetL = engine.read (0, r * d);
        const float wetR = engine.read (1, d);

        float xL, xR;
        Routing::route (inL, inR, wetL, wetR, g, xL, xR);
        const float yL = chains[0].process (xL, coefficients);
        const float yR = chains[1].process (xR, coefficients);
        engine.write (yL, yR);

        left[i] = wetL * wetGain + inL * dryGain;
        if constexpr (! Routing::mono)
            right[i] = wetR * wetGain + inR * dryGain;
    }
}

void Loop::process (Engine& engine, float* left, float* right, int numSamples) noexcept
{
    for (int begin = 0; begin < numSamples; begin += coefficientInterval)
    {
        const int end = std::min (numSamples, begin + coefficientInterval);
        updateCoefficients();

        if (right == nullptr)
            run<MonoRouting> (engine, left, right, begin, end);
        else if (mode == StereoMode::pingPong)
            run<PingPongRouting> (engine, left, right, begin, end);
        else if (mode == StereoMode::cross)
            run<CrossRouting> (engine, left, right, begin, end);
        else
            run<StereoRouting> (engine, left, right, begin, end);
    }
}
} // namespace echo
