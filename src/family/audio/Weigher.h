#pragma once

#include "family/dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace family
{
// K-weighting for loudness: a high shelf and a high-pass, in double precision, for up to two
// channels; the mean square of the weighted signal is the block's loudness as power.
struct Weigher
{
    using Coefficients = dsp::BiquadCoefficients<double>;
    using State = std::array<std::array<double, 2>, 2>; // per channel: the two state values

    // Mean square of the weighted first one or two channels; state carries over.
    double power (const juce::AudioBuffer<float>& buffer, double sampleRate);

    // What power() gives for both weighers at once, for `channels` channels of `numSamples`
    // samples each: the input read from a ring (mask + 1 samples long) from `inputStart`,
    // the output from a buffer. The four filter recursions run side by side.
    static void powers (Weigher& input, const float* const* inputRing, int inputStart, int mask, Weigher& output,
                        const juce::AudioBuffer<float>& outputBuffer, double sampleRate, double& inputPower,
                        double& outputPower) noexcept;

    void designFor (double sampleRate);
    void flushTinyState() noexcept;
    void clearState()
    {
        stage1State = {};
        stage2State = {};
    }

    Coefficients stage1;
    State stage1State {};
    Coefficients stage2;
    State stage2State {};
    double rate = 0.0;

private:
    void design (double sampleRate);
};
} // namespace family
