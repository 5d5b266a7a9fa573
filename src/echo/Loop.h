#pragma once

#include "Parameters.h"
#include "echo/Engine.h"
#include "family/dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

// Which path of the loop runs when. Every path computes, sample by sample, what
// tests/echo/ReferenceEcho.cpp states plainly; the tests hold them to it bit for bit (the mix
// within its stated bound), at every block size.
//
//   process                     a block of silence while the loop rests on it only moves the
//                               lines on (restsOnSilence); any other block runs one of the paths:
//   runBlock → runSpan          the pipeline, span by span: the controls of each sample
//                               (advanceControls), then the stages over the span (runStages):
//                               reads → routing → recursion → limiter and writes → mix.
//                               Spans are up to 64 long and end where the coefficients are due
//                               while the tone or a cutoff moves (every 16th sample). A delay
//                               shorter than its span (short times at low rates) cuts it into
//                               stretches whose reads all precede their writes, down to single
//                               samples. A value that is not a number re-runs only the recursion
//                               and the limiter, sample by sample (filterAndLimitEach).
//   runBlock → processSteady → runSteady
//                               the special path, when no control moves and both delays reach
//                               back past two spans (the common case): the recursion of one span
//                               carries the reads and the routing of the next, and the last span
//                               the reads of the next block's first samples (taken if that block
//                               is steady at the same delays).
//
// Each path is a template over the stereo routing and the loop filters in the path, built once per
// vector unit (family/dsp/Multiversion.h).
namespace echo
{
enum class StereoMode
{
    stereo = 0,
    pingPong = 1,
    wide = 2,
    cross = 3
};

// The raw values of one block's controls, in the parameters' own units; a fresh instance's by default.
struct Controls
{
    float delaySeconds = params::defaultOf (ids::time) / 1000.0f;
    float feedbackPercent = params::defaultOf (ids::feedback);
    float tonePercent = params::defaultOf (ids::tone);
    float highPassHz = params::defaultOf (ids::highpass);
    float lowPassHz = params::defaultOf (ids::lowpass);
    float mixPercent = params::defaultOf (ids::mix);
    float stereoChoice = params::defaultOf (ids::stereo);
};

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

// Transposed direct form II state.
struct Biquad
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
    Biquad highPass, lowPass;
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

    // Empties the chains for a sample rate. The first block's controls then set where every
    // smoother starts, with no glide.
    void prepare (double sampleRate);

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
    float getDelaySamples() const noexcept { return smoothers.delaySamples.getCurrentValue(); }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Smoothers
    {
        Smoother delaySamples, leftRatio, mixAmount, feedbackGain, toneAmount, highPassLog2, lowPassLog2;
    };

    // The equal-power mix gains, kept for the mix value they were computed from.
    struct MixGains
    {
        float mix = 0.0f, wet = 0.0f, dry = 1.0f;
        bool valid = false;

        void update (float newMix) noexcept;
    };

    // Where one block's controls put the smoothers, in their own units.
    struct Targets
    {
        float delaySamples, leftRatio, mixAmount, feedbackGain, toneAmount, highPassLog2, lowPassLog2;
        StereoMode mode;
    };
    static Targets targetsOf (const Controls& controls, double sampleRate) noexcept;
    // Moves the smoothers towards the controls, along their ramps.
    void aimSmoothers (const Controls& controls, double sampleRate) noexcept;
    // Puts the smoothers at the controls at once.
    void placeSmoothers (const Controls& controls, double sampleRate) noexcept;
    static void setTarget (Smoother& smoother, float target) noexcept;
    void updateCoefficients() noexcept;
    // Whether the coefficients are those of the tone and cutoffs where they stand now.
    bool coefficientsCurrent() const noexcept;

    // The per-sample control values of one span.
    struct SpanControls
    {
        std::array<float, maxSpan> delay, ratio, feedback, wet, dry;
    };

    void advanceControls (SpanControls& controls, int length) noexcept;
    void restFiltersOutOfPath() noexcept;

    // The repeats a span will hear, read from the lines before it writes them.
    struct SpanReads
    {
        std::array<float, maxSpan> leftDelay, left, right;
    };

    // Fills the left line's delays; true when every read of the span precedes its writes.
    static bool readsPrecede (const SpanControls& controls, SpanReads& reads, int length) noexcept;
    // Where the stretch of the span from `from` on whose reads all precede its writes ends.
    static int stretchEnd (const SpanControls& controls, const SpanReads& reads, int from, int length) noexcept;

    // The moving path, span by span: the stages over a span (reads → routing → recursion →
    // limiter and writes → mix) in runStages.
    template <typename Routing>
    void runSpan (Engine& engine, const SpanControls& controls, SpanReads& reads, float* left, float* right,
                  int length) noexcept;

    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runSpan (Engine& engine, const SpanControls& controls, SpanReads& reads, bool readsPrecedeWrites,
                  float* left, float* right, int length) noexcept;

    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runStages (Engine& engine, const SpanControls& controls, SpanReads& reads, float* left, float* right,
                    int from, int to) noexcept;

    // The equal-power mix of a span, in place: `Gain` is a pointer to per-sample gains or one value.
    template <bool mono, typename Gain>
    static void mixSpan (Gain wet, Gain dry, const float* readLeft, const float* readRight, float* left,
                         float* right, int length) noexcept;

    bool atRest() const noexcept;
    bool coefficientsAtRest() const noexcept;
    bool chainsRestOnSilence() const noexcept;

    // Whether a block of silence would change nothing: no control moves, the filters give exactly
    // nothing and stay as they are, and the lines hold only silence as far back as any read
    // reaches. Such a block then only moves the lines on, storing silence.
    bool restsOnSilence() const noexcept;

    // The whole block along one of the paths below.
    void runBlock (Engine& engine, float* left, float* right, int numSamples) noexcept;

    // A block in which no control moves, when its delays allow: true when it has run.
    bool processSteady (Engine& engine, float* left, float* right, int numSamples) noexcept;

    // Reads a steady block made for the start of the next one.
    struct CarriedReads
    {
        SpanReads reads;
        int length = 0, slot = -1;
        float delay = 0.0f, leftDelay = 0.0f;

        // How many of them a steady block starting at `writePos` can take (those it reads anyway).
        int takenBy (int writePos, float delayNow, float leftDelayNow, int wanted) noexcept;
    };

    // The controls of a block in which nothing moves.
    struct Resting
    {
        float delay, leftDelay, feedback, wet, dry;
    };

    template <typename Routing>
    bool runSteadyWithFilters (Engine& engine, float* left, float* right, int numSamples) noexcept;

    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runSteady (Engine& engine, const Resting& controls, float* left, float* right, int numSamples) noexcept;

    float sampleRate = 48000.0f;
    double sampleRateDouble = 48000.0;

    Smoothers smoothers;
    StereoMode mode = StereoMode::stereo;

    ChainCoefficients coefficients;
    std::array<LineChain, 2> chains;
    MixGains gains;
    CarriedReads carry;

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
    // Zeros stored in a row at the end of the lines (as far as they are known).
    int silentWrites = 0;
    bool asleep = false;
};
} // namespace echo
