#include "family/audio/Weigher.h"

#include "family/dsp/Multiversion.h"
#include "family/dsp/Vectors.h"

#include <algorithm>
#include <cmath>

namespace family
{
void Weigher::design (double rateToUse)
{
    // The K-weighting filter's shelf, by the bilinear design that gives the published 48 kHz
    // coefficients exactly and follows them to any other rate. (A peaking-style shelf with the
    // same corner, gain and Q misses the standard's curve by up to 0.4 dB.)
    {
        const double k = std::tan (juce::MathConstants<double>::pi * 1681.974450955533 / rateToUse);
        const double q = 0.7071752369554196;
        const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        stage1 = dsp::normalisedBiquad (vh + vb * k / q + k * k, 2.0 * (k * k - vh), vh - vb * k / q + k * k,
                                        1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k);
    }
    // The standard's high-pass at 38.135 Hz (2π × 38.135 = 239.612... radians per second).
    stage2 = dsp::highPassBiquad (239.61222478638788 / rateToUse, 1.00065408);
}

void Weigher::flushTinyState() noexcept
{
    // A decaying tail would otherwise reach subnormal numbers, which are slow unless the host
    // flushes them; values this small weigh nothing anyway.
    for (auto* state : { &stage1State, &stage2State })
        for (auto& channel : *state)
            for (auto& value : channel)
                if (std::abs (value) < 1.0e-30)
                    value = 0.0;
}

void Weigher::designFor (double newRate)
{
    if (newRate != rate || std::isnan (newRate))
    {
        rate = newRate;
        design (newRate);
    }
}

namespace
{
using dsp::Double4;

// Lanes: input left, input right, output left, output right. Each lane performs exactly the
// operations of the one-channel recursion. (Four-lane vectors never cross a function boundary
// by value: their calling convention differs between the vector units the code is built for.)
FAMILY_WIDEST_VECTORS
void weighFour (const Weigher::Coefficients& stage1, const Weigher::Coefficients& stage2, Double4& s11, Double4& s12,
                Double4& s21, Double4& s22, const float* inLeft, const float* inRight, int inputStart, int mask,
                const float* outLeft, const float* outRight, int numSamples, Double4& sums) noexcept
{
    Double4 sum = {};
    for (int k = 0; k < numSamples; ++k)
    {
        const int at = (inputStart + k) & mask;
        Double4 y { (double) inLeft[at], (double) inRight[at], (double) outLeft[k], (double) outRight[k] };
        y = dsp::biquad (y, s11, s12, stage1);
        y = dsp::biquad (y, s21, s22, stage2);
        sum += y * y;
    }
    sums = sum;
}

double weighOne (const Weigher::Coefficients& stage1, const Weigher::Coefficients& stage2, std::array<double, 2>& s1,
                 std::array<double, 2>& s2, double x) noexcept
{
    return dsp::biquad (dsp::biquad (x, s1[0], s1[1], stage1), s2[0], s2[1], stage2);
}
} // namespace

void Weigher::powers (Weigher& input, const float* const* inputRing, int inputStart, int mask, Weigher& output,
                      const juce::AudioBuffer<float>& outputBuffer, double rateToUse, double& inputPower,
                      double& outputPower) noexcept
{
    input.designFor (rateToUse);
    output.designFor (rateToUse);
    const int numSamples = outputBuffer.getNumSamples();
    const int channels = std::min (outputBuffer.getNumChannels(), 2);
    if (channels == 0 || numSamples <= 0)
    {
        inputPower = outputPower = 0.0;
        return;
    }

    // A mono block runs its one channel in both lanes of each side and keeps the first.
    const int right = channels - 1;
    const auto lanesOf = [right] (Double4& lanes, const State& in, const State& out, int stage)
    {
        lanes = Double4 { in[0][(size_t) stage], in[(size_t) right][(size_t) stage], out[0][(size_t) stage],
                          out[(size_t) right][(size_t) stage] };
    };
    Double4 s11, s12, s21, s22;
    lanesOf (s11, input.stage1State, output.stage1State, 0);
    lanesOf (s12, input.stage1State, output.stage1State, 1);
    lanesOf (s21, input.stage2State, output.stage2State, 0);
    lanesOf (s22, input.stage2State, output.stage2State, 1);

    Double4 sums;
    weighFour (input.stage1, input.stage2, s11, s12, s21, s22, inputRing[0], inputRing[right], inputStart, mask,
               outputBuffer.getReadPointer (0), outputBuffer.getReadPointer (right), numSamples, sums);

    for (int ch = 0; ch <= right; ++ch)
    {
        input.stage1State[(size_t) ch] = { s11[ch], s12[ch] };
        input.stage2State[(size_t) ch] = { s21[ch], s22[ch] };
        output.stage1State[(size_t) ch] = { s11[2 + ch], s12[2 + ch] };
        output.stage2State[(size_t) ch] = { s21[2 + ch], s22[2 + ch] };
    }
    input.flushTinyState();
    output.flushTinyState();
    if (channels == 1)
    {
        inputPower = sums[0] / (double) numSamples;
        outputPower = sums[2] / (double) numSamples;
    }
    else
    {
        inputPower = (sums[0] + sums[1]) / ((double) numSamples * 2.0);
        outputPower = (sums[2] + sums[3]) / ((double) numSamples * 2.0);
    }
}

double Weigher::power (const juce::AudioBuffer<float>& buffer, double rateToUse)
{
    designFor (rateToUse);

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return 0.0;

    // Both channels advance in the same pass, so their filter recursions overlap in time.
    double sum = 0.0;
    if (buffer.getNumChannels() == 1)
    {
        const float* x = buffer.getReadPointer (0);
        for (int k = 0; k < numSamples; ++k)
        {
            const double y = weighOne (stage1, stage2, stage1State[0], stage2State[0], (double) x[k]);
            sum += y * y;
        }
        flushTinyState();
        return sum / (double) numSamples;
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    double sumRight = 0.0;
    for (int k = 0; k < numSamples; ++k)
    {
        const double yL = weighOne (stage1, stage2, stage1State[0], stage2State[0], (double) left[k]);
        const double yR = weighOne (stage1, stage2, stage1State[1], stage2State[1], (double) right[k]);
        sum += yL * yL;
        sumRight += yR * yR;
    }
    flushTinyState();
    return (sum + sumRight) / ((double) numSamples * 2.0);
}
} // namespace family
