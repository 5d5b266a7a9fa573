#pragma once

#include "Parameters.h"
#include "family/dsp/Diffuser.h"
#include "family/dsp/Drive.h"

#include <array>
#include <cstdint>
#include <string_view>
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

// Every parameter's raw value, by its ID, starting at the table's defaults. (The model reads
// those of the echo; the stage's own, the gains and the bypass, are not its business.)
struct RawControls
{
    RawControls()
    {
        for (std::size_t i = 0; i < params::table.size(); ++i)
            values[i] = params::table[i].defaultValue;
    }

    float& operator[] (std::string_view id) { return values.at (params::indexOf (id)); }
    float operator[] (std::string_view id) const { return values.at (params::indexOf (id)); }

    std::array<float, params::table.size()> values {};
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
    float runChain (int line, float x, float presence, float hold);
    // The ducker's detector, once every 16 samples, at the duck amount of that sample.
    void duckerInterval (float amount);
    // A line's tape wander in samples at full motion, at the start of 64-sample interval j.
    float wander (int line, std::uint64_t j) const;
    static double sineOfTurns (double turns);
    // A line's delay with the motion's wander at `amount`, on the sample `at` after the preparation.
    float wandered (int line, float delay, float amount, std::uint64_t at) const;
    // Where a line is read with drive, diffusion and freeze in the loop.
    float shifted (int line, float delay, float hold) const;
    // Drive, diffusion and freeze going in or out of the loop, at the start of a block.
    void placeAddedStages();

    double rate = 48000.0;
    int size = 1, writePos = 0;
    std::vector<float> lines[2];
    Ramp delay, ratio, mixAmount, feedback, tone, highLog2, lowLog2, duckAmount, motionAmount;
    Ramp driveAmount, diffusionAmount, hold, drivePresence;
    std::uint64_t clock = 0; // samples since the preparation

    // The ducker.
    float holdFactor = 0, attack = 0, release = 0;
    float envelope = 0, dip = 0, peak = 0, gainFrom = 1, gainTo = 1;
    bool listening = false;
    float toneLow = 1.0f, toneHigh = 0.999f;
    bool highOn = false, lowOn = false;
    float hpc[5] = {}, lpc[5] = {};
    Chain chains[2];

    // Drive, diffusion and freeze, each in the loop only while asked for.
    bool driveIn = false, diffusionIn = false, holdIn = false;
    family::dsp::DriveCoefficients driveCoefficients;
    family::dsp::DiffuserCoefficients diffusionCoefficients;
    family::dsp::Diffuser<float> diffusers[2];
    int diffusionIdle = 0; // samples in a row the diffusers ran at a gain of 0
};
} // namespace reference
