#pragma once

#include "family/dsp/Vectors.h"

#include <cmath>
#include <cstdint>

// The ducker: the repeats step back while the dry sound plays and come back in its gaps. It
// listens to the dry input (after the input gain) and sets a gain on the echo before the mix; the
// loop keeps building underneath, so the repeats bloom at their full level once the sound stops.
//
// The detector runs once every `interval` samples on the loudest sample of both channels since its
// last run: a peak, not an average, so that a consonant or a pick attack ducks at once. The peak
// holds and falls for a few milliseconds, which bridges the zero crossings of low notes; its level
// in dB runs through a soft knee to a dip in dB, which follows quickly down (a few ms) and slowly
// back up (a few hundred ms to recover fully), as an engineer sets a ducking compressor. Working in
// dB makes the recovery sound even at every depth. The gain moves in straight lines between runs,
// so neither the sound nor the amount can step it.
namespace echo
{
class Ducker
{
public:
    static constexpr int interval = 16;
    // The dip at 100 % while the sound is loud enough to duck fully.
    static constexpr float fullDepthDb = 30.0f;
    // The knee: sound below the first level ducks nothing, above the second fully.
    static constexpr float kneeStartDb = -54.0f, kneeFullDb = -30.0f;
    // A held peak below this (-60 dB) has heard nothing, so silence settles exactly.
    static constexpr float heardAbove = 0.001f;
    // Louder than this (+24 dB) ducks no more, and falls back from here.
    static constexpr float loudestHeard = 16.0f;
    static constexpr double attackSeconds = 0.002, releaseSeconds = 0.06, holdSeconds = 0.008;
    // A dip this small on its way back to none is none: the gain then settles on exactly 1.
    static constexpr float settledBelowDb = 0.01f;

    void prepare (double sampleRate) noexcept;

    // The gains the echo takes on `length` samples from the dry input pair (`right` may be
    // `left`), `clock` counting samples since the preparation. `Amount` is one value for the
    // samples or a pointer to one per sample, 0 ... 1.
    template <typename Amount>
    void gains (const float* left, const float* right, Amount amount, float* out, int length,
                std::uint64_t clock) noexcept
    {
        int pos = (int) (clock % interval);
        for (int k = 0; k < length;)
        {
            if (pos == 0)
                startInterval (amountAt (amount, k));
            const int run = interval - pos < length - k ? interval - pos : length - k;
            if (active)
                peak = loudest (left + k, right + k, run, peak);
            const float start = from, step = to - from;
            for (int i = 0; i < run; ++i)
                out[k + i] = start + step * ((float) (pos + i) * (1.0f / (float) interval));
            k += run;
            pos = (pos + run) % interval;
        }
    }

    // Whether it leaves the echo alone on its own: no dip, and a detector that was asked to rest.
    // With the amount at rest at 0 it stays so, and a block may skip it (see rest()).
    bool idle() const noexcept { return ! active && reductionDb == 0.0f; }

    // What a run of intervals with no amount and no dip would leave.
    void rest() noexcept;

    // Whether silence leaves it exactly as it is, with no dip: silence may then skip it.
    bool restsOnSilence() const noexcept
    {
        return envelope == 0.0f && reductionDb == 0.0f && peak == 0.0f && from == 1.0f && to == 1.0f;
    }

    float dipDb() const noexcept { return reductionDb; }

private:
    static float amountAt (float amount, int) noexcept { return amount; }
    static float amountAt (const float* amount, int k) noexcept { return amount[k]; }

    [[gnu::always_inline]] static float loudest (const float* left, const float* right, int length, float from) noexcept
    {
        // A sample that is not a number is not heard. Eight lanes keep a peak each, so that no
        // comparison waits on the one before: the largest of them is the same peak.
        using family::dsp::Float8, family::dsp::load, family::dsp::magnitude;
        Float8 lanes = from - Float8 {};
        int i = 0;
        for (; i + 8 <= length; i += 8)
        {
            const Float8 l = magnitude (load<Float8> (left + i)), r = magnitude (load<Float8> (right + i));
            lanes = l > lanes ? l : lanes;
            lanes = r > lanes ? r : lanes;
        }
        float most = from;
        for (int lane = 0; lane < 8; ++lane)
            most = lanes[lane] > most ? lanes[lane] : most;
        for (; i < length; ++i)
        {
            const float l = std::abs (left[i]), r = std::abs (right[i]);
            most = l > most ? l : most;
            most = r > most ? r : most;
        }
        return most;
    }

    // Runs the detector on the peak since the last interval and aims the gain at its dip.
    void startInterval (float amount) noexcept;

    float holdFactor = 0.0f, attack = 1.0f, release = 1.0f;
    // The share of the full dip a held peak asks for, through the soft knee.
    static float kneeShare (float envelope) noexcept;

    float envelope = 0.0f, reductionDb = 0.0f, peak = 0.0f;
    float from = 1.0f, to = 1.0f;
    float toDb = 0.0f; // the dip `to` was worked out from
    bool active = false;
};
} // namespace echo
