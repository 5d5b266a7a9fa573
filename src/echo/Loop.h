#pragma once

#include "echo/Controls.h"
#include "echo/Engine.h"
#include "echo/Numbers.h"
#include "family/dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <optional>

// The feedback loop around the engine's lines. Loop.cpp holds the block's paths, starting at
// process; LoopStages.h the stages they share; LoopControls.cpp the controls they read.
namespace echo
{
// The loop's saturation: straight up to 0.5, then a tanh knee that never reaches 1.
[[gnu::always_inline]] inline float softLimit (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (! (magnitude > 0.5f))
        return x;
    const float limited = 0.5f + 0.5f * tanhf (2.0f * (magnitude - 0.5f));
    return x < 0.0f ? -limited : limited;
}

// The equal-power mix gains for mix values m from 0 to 1: wet = sin(m × π/2) and
// dry = cos(m × π/2), with m × π/2 rounded to single precision first. Each gain is within one
// unit in the last place of the exact value and nearly always the correctly rounded one, as
// the C library's are; unlike a library call per sample, a whole span is computed in vectors.
void equalPowerGains (const float* mix, float* wet, float* dry, int length) noexcept;

struct ToneCoefficients
{
    float low = 1.0f;    // both one-pole low-passes
    float high = 0.999f; // the one-pole high-pass
};

// Tilt of the repeats: below 0 the low-pass corner falls from 16 kHz towards 500 Hz,
// above 0 the high-pass corner rises from 20 Hz towards 1.5 kHz.
ToneCoefficients toneCoefficients (float toneAmount, float sampleRate) noexcept;

using BiquadCoefficients = family::dsp::BiquadCoefficients<float>;

// Second-order Butterworth sections for the loop filters, designed in double precision.
BiquadCoefficients butterworthHighPass (double frequency, double sampleRate) noexcept;
BiquadCoefficients butterworthLowPass (double frequency, double sampleRate) noexcept;

// The state of one biquad, in transposed direct form II.
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;
};

// What the loop chains have computed from the smoothed controls.
struct ChainCoefficients
{
    ToneCoefficients tone;
    bool highPassOn = false;
    bool lowPassOn = false;
    BiquadCoefficients highPass;
    BiquadCoefficients lowPass;
};

// The state of the filters every repeat passes on its way back into one line.
struct LineChain
{
    float toneLow1 = 0.0f, toneLow2 = 0.0f;
    float toneHighIn = 0.0f, toneHighOut = 0.0f;
    BiquadState highPass, lowPass;
};

// The feedback loop around the engine's lines: the smoothed controls, the loop filters of both
// lines, the stereo routing and the equal-power mix.
class Loop
{
public:
    static constexpr int coefficientInterval = 16;
    // The longest span run at once, when no control moves.
    static constexpr int maxSpan = 64;
    // The spans of a block in which nothing moves (shorter ones measured no faster).
    static constexpr int steadySpan = 64;

    // Empties the lines and the chains for a sample rate and starts every smoother at the current
    // controls, with no glide; the first block's controls place them again. Lines emptied here
    // hold silence as far back as any read reaches, so silence can put the loop to sleep at once.
    void prepare (Engine& engine, double sampleRate, const Controls& current);

    // Sets the smoothers' targets from one block's controls.
    void setTargets (const Controls& controls, double sampleRate) noexcept;

    // Runs the echo in place on one or two channels; `right` is null for a mono block. A block of
    // exact silence that would change nothing (see restsOnSilence) only moves the lines on. A
    // caller that has already seen the block is silence says so, and it is not looked at again.
    void process (Engine& engine, float* left, float* right, int numSamples, bool inputKnownSilent = false) noexcept;

    // Whether the last block slept: it was silence, and the loop rested on it (see restsOnSilence).
    bool slept() const noexcept { return asleep; }

    const ChainCoefficients& getCoefficients() const noexcept { return coefficients; }
    const LineChain& getChain (int line) const noexcept { return chains[(std::size_t) line]; }
    float getDelaySamples() const noexcept { return smoother (Control::delay).getCurrentValue(); }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    Smoother& smoother (Control c) noexcept { return smoothers[(std::size_t) c]; }
    const Smoother& smoother (Control c) const noexcept { return smoothers[(std::size_t) c]; }

    // The equal-power mix gains, kept for the mix value they were computed from.
    struct MixGains
    {
        float mix = 0.0f, wet = 0.0f, dry = 1.0f;
        bool valid = false;

        void update (float newMix) noexcept;
    };

    // Moves the smoothers to the controls: placed there at once, or along their ramps.
    void moveSmoothers (const Controls& controls, double sampleRate, bool place) noexcept;
    static void setTarget (Smoother& smoother, float target) noexcept;
    void updateCoefficients() noexcept;
    // Whether the coefficients are those of the tone and cutoffs where they stand now.
    bool coefficientsCurrent() const noexcept;

    // The per-sample control values of one span.
    struct SpanControls
    {
        std::array<float, maxSpan> delay, ratio, feedback, wet, dry;
    };

    // The repeats a span will hear, read from the lines before it writes them.
    struct SpanReads
    {
        std::array<float, maxSpan> leftDelay, left, right;
    };

    void advanceControls (SpanControls& controls, int length) noexcept;
    void restFiltersOutOfPath() noexcept;
    bool atRest() const noexcept;
    bool coefficientsAtRest() const noexcept;

    // Whether a block of silence would change nothing: no control moves, the filters give exactly
    // nothing and stay as they are, and the lines hold only silence as far back as any read
    // reaches. Such a block then only moves the lines on, storing silence.
    bool restsOnSilence() const noexcept;
    bool chainsRestOnSilence() const noexcept;

    // What every span does first: the coefficients of the tone and cutoffs where they stand, and
    // the filters out of the path emptied.
    void startSpan() noexcept;
    // The whole block along one of the two paths.
    void runBlock (Engine& engine, float* left, float* right, int numSamples) noexcept;

    // The controls of a block in which nothing moves.
    struct SteadyControls
    {
        float delay, leftDelay, feedback, wet, dry;
    };

    // The block's controls when no control moves and both delays reach back past two spans.
    std::optional<SteadyControls> steadyControls (int numSamples) noexcept;

    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runSteadyBlock (Engine& engine, const SteadyControls& controls, float* left, float* right,
                         int numSamples) noexcept;

    // Reads a steady block made for the start of the next one.
    struct CarriedReads
    {
        SpanReads reads;
        int length = 0, slot = -1;
        float delay = 0.0f, leftDelay = 0.0f;

        // How many of them a steady block starting at `writePos` can take (those it reads anyway).
        int takenBy (int writePos, float delayNow, float leftDelayNow, int wanted) noexcept;
    };

    // Fills the left line's delays; true when every read of the span precedes its writes.
    static bool readsPrecede (const SpanControls& controls, SpanReads& reads, int length) noexcept;
    // Where the stretch of the span from `from` on whose reads all precede its writes ends.
    static int stretchEnd (const SpanControls& controls, const SpanReads& reads, int from, int length) noexcept;

    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runMovingSpan (Engine& engine, const SpanControls& controls, SpanReads& reads, bool readsPrecedeWrites,
                        float* left, float* right, int length) noexcept;

    // The stages over samples [from, to) of a span.
    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runStretch (Engine& engine, const SpanControls& controls, SpanReads& reads, float* left, float* right,
                     int from, int to) noexcept;

    float sampleRate = 48000.0f;
    double sampleRateDouble = 48000.0;

    std::array<Smoother, numControls> smoothers; // in the order of the control table
    StereoMode mode = StereoMode::stereo;

    ChainCoefficients coefficients;
    std::array<LineChain, 2> chains;
    MixGains gains;
    CarriedReads carry {}; // zeroed: its reads are copied whole

    // The controls the coefficients were last computed from: the same input gives the same
    // result, so they are recomputed only while a smoother moves.
    float coefficientsTone = 0.0f, coefficientsHighPass = 0.0f, coefficientsLowPass = 0.0f;
    bool coefficientsValid = false;
    // The controls the targets were last set from, compared bit for bit.
    Controls targetsFrom;
    double targetsRate = 0.0;
    bool targetsSet = false;
    // The first targets after a preparation place the smoothers rather than start their ramps.
    bool startAtTargets = false;
    // Zeros stored in a row at the end of the lines (as far as they are known), up to a count
    // beyond any line's length.
    static constexpr int manySilentWrites = 1 << 30;
    int silentWrites = 0;
    bool asleep = false;
};
} // namespace echo
