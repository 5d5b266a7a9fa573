#pragma once

#include "echo/Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace echo
{
enum class StereoMode
{
    stereo = 0,
    pingPong = 1,
    wide = 2,
    cross = 3
};

// The raw values of one block's controls, in the parameters' own units.
struct Controls
{
    float delaySeconds = 0.35f;
    float feedbackPercent = 35.0f;
    float tonePercent = 0.0f;
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
    float mixPercent = 30.0f;
    float stereoChoice = 0.0f;
};

// The loop's saturation: straight up to 0.5, then a tanh knee that never reaches 1.
float softLimit (float x) noexcept;

struct ToneCoefficients
{
    float low = 1.0f;    // both one-pole low-passes
    float high = 0.999f; // the one-pole high-pass
};

// Tilt of the repeats: below 0 the low-pass corner falls from 16 kHz towards 500 Hz,
// above 0 the high-pass corner rises from 20 Hz towards 1.5 kHz.
ToneCoefficients toneCoefficients (float toneAmount, float sampleRate) noexcept;

struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Second-order Butterworth sections, normalised by a0.
BiquadCoefficients butterworthHighPass (double frequency, double sampleRate) noexcept;
BiquadCoefficients butterworthLowPass (double frequency, double sampleRate) noexcept;

// Transposed direct form II state.
struct Biquad
{
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x, const BiquadCoefficients& c) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

// What one line's loop chain has computed from the smoothed controls.
struct ChainCoefficients
{
    ToneCoefficients tone;
    bool highPassOn = false;
    bool lowPassOn = false;
    BiquadCoefficients highPass;
    BiquadCoefficients lowPass;
};

// The filters every repeat passes on its way back into a line.
struct LineChain
{
    float toneLow1 = 0.0f, toneLow2 = 0.0f;
    float toneHighIn = 0.0f, toneHighOut = 0.0f;
    Biquad highPass, lowPass;

    float process (float x, const ChainCoefficients& c) noexcept
    {
        toneLow1 = toneLow1 + c.tone.low * (x - toneLow1);
        toneLow2 = toneLow2 + c.tone.low * (toneLow1 - toneLow2);
        toneHighOut = c.tone.high * (toneHighOut + toneLow2 - toneHighIn);
        toneHighIn = toneLow2;
        x = toneHighOut;

        // A filter out of the path rests, so that it restarts cleanly when it comes back.
        if (c.highPassOn)
            x = highPass.process (x, c.highPass);
        else
            highPass = {};

        if (c.lowPassOn)
            x = lowPass.process (x, c.lowPass);
        else
            lowPass = {};

        return softLimit (x);
    }
};

// The feedback loop around the engine's lines: the smoothed controls, the loop filters of both
// lines, the stereo routing and the equal-power mix.
class Loop
{
public:
    static constexpr int coefficientInterval = 16;

    void prepare (double sampleRate);

    // Sets the smoothers' targets from one block's controls.
    void setTargets (const Controls& controls, double sampleRate) noexcept;

    // Runs the echo in place on one or two channels; `right` is null for a mono block.
    void process (Engine& engine, float* left, float* right, int numSamples) noexcept;

    StereoMode getMode() const noexcept { return mode; }
    const ChainCoefficients& getCoefficients() const noexcept { return coefficients; }
    const LineChain& getChain (int line) const noexcept { return chains[(std::size_t) line]; }
    float getDelaySamples() const noexcept { return delaySamples.getCurrentValue(); }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static void setTarget (Smoother& smoother, float target) noexcept;
    void updateCoefficients() noexcept;
    void updateMixGains (float mix) noexcept;

    template <typename Routing>
    void run (Engine& engine, float* left, float* right, int begin, int end) noexcept;

    float sampleRate = 48000.0f;
    double sampleRateDouble = 48000.0;

    Smoother delaySamples, leftRatio, mixAmount, feedbackGain, toneAmount, highPassLog2, lowPassLog2;
    StereoMode mode = StereoMode::stereo;

    ChainCoefficients coefficients;
    std::array<LineChain, 2> chains;

    // The controls the coefficients and mix gains were last computed from: the same input gives
    // the same result, so they are recomputed only while a smoother moves.
    float coefficientsTone = 0.0f, coefficientsHighPass = 0.0f, coefficientsLowPass = 0.0f;
    bool coefficientsValid = false;
    float gainsMix = 0.0f, wetGain = 0.0f, dryGain = 1.0f;
    bool gainsValid = false;
};
} // namespace echo
