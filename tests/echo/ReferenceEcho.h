#pragma once

#include <vector>

// A deliberately plain, sample-by-sample model of the echo, written straight from its
// description with no caching or specialisation. The engine must match it exactly.
namespace reference
{
// How far an output of the engine may lie from the model's: the loop matches exactly, but the
// engine computes the mix gains' sines and cosines itself, each within one unit in the last place
// of the library's, which moves an output by at most about 2.4e-7 while repeats and input stay
// within ±1.
constexpr float mixTolerance = 3.0e-7f;

struct RawControls
{
    float sync = 1.0f, time = 350.0f, note = 5.0f, feedback = 35.0f, tone = 0.0f;
    float highpass = 20.0f, lowpass = 20000.0f, mix = 30.0f, stereo = 0.0f;
};

class Echo
{
public:
    void prepare (double sampleRate);
    // One block in place; right is null for one channel. bpm <= 1 means no host tempo.
    void processBlock (const RawControls& controls, double hostBpm, float* left, float* right, int n);

    const std::vector<float>& line (int index) const { return lines[index]; }
    int position() const { return writePos; }

private:
    struct Ramp
    {
        float current = 0, target = 0, step = 0;
        int countdown = 0, steps = 0;
        bool placed = false; // the first target after a preparation is where the ramp starts
        void start (int rampSteps);
        void setTarget (float value);
        float next();
    };
    struct Chain
    {
        float low1 = 0, low2 = 0, highIn = 0, highOut = 0;
        float hp[2] = { 0, 0 }, lp[2] = { 0, 0 };
    };

    float readLine (int line, float delay) const;
    void computeCoefficients();
    float runChain (Chain& c, float x);

    double rate = 48000.0;
    int size = 1, writePos = 0;
    std::vector<float> lines[2];
    Ramp delay, ratio, mixAmount, feedback, tone, highLog2, lowLog2;
    float toneLow = 1.0f, toneHigh = 0.999f;
    bool highOn = false, lowOn = false;
    float hpc[5] = {}, lpc[5] = {};
    Chain chains[2];
};
} // namespace reference
