#pragma once

#include "echo/Controls.h"
#include "echo/Ducker.h"
#include "echo/Engine.h"
#include "echo/Lanes.h"
#include "echo/Motion.h"
#include "echo/Numbers.h"
#include "family/dsp/Biquad.h"
#include "family/dsp/BlockLevel.h"
#include "family/dsp/Diffuser.h"
#include "family/dsp/Drive.h"
#include "family/dsp/ToneTilt.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

// The echo, and where to read it.
//
// What the echo does to a sample is stated plainly in tests/echo/ReferenceEcho.cpp: one sample
// at a time, every control smoothed, read, fed back through the filters and the limiter, written
// and mixed, with no shortcut. Read that for the sound. The code here gives the same samples, bit
// for bit (the mix within the bound stated there), at every block size; the tests hold it to the
// model (tests/echo/ReferenceTest.cpp). What it adds is speed: spans of samples at once, two
// paths, vectors.
//
// A block reaches the loop through EchoAudioProcessor::processBlock (or processBlockFrom, for the
// LV2 entry), the family's stage around it (family::IoStage::process: the gains, the bypass, the
// meters), and EchoAudioProcessor::processEcho (the tempo, the delay time, the controls), which
// calls Loop::process. Here:
//   Engine.h          the two delay lines, their shared write position and the interpolated read
//   Loop.h            the loop around them: its state, and the controls each path takes
//   Loop.cpp          the block's two paths, starting at Loop::process (it opens with their map)
//   LoopStages.h      the stages both paths run: routing, recursion, limiter, mix
//   LoopControls.cpp  the smoothers and what the filters and the mix compute from them
//   Controls.h, Numbers.h, Notes.h  the controls, the numbers that make the echo, the note values
//   Ducker.h, Motion.h  the ducker's gain on the repeats and the tape's wander of the delays
//   LoopAdded.cpp     drive, diffusion and freeze: the stages that join the loop only while asked for
//   Lanes.h           how both lines share one register
namespace echo
{
using BiquadCoefficients = family::dsp::BiquadCoefficients<float>;

// What the loop chains have computed from the smoothed controls.
struct ChainCoefficients
{
    family::dsp::ToneTiltCoefficients tone;
    bool highPassOn = false;
    bool lowPassOn = false;
    BiquadCoefficients highPass;
    BiquadCoefficients lowPass;
    family::dsp::DriveCoefficients drive;
    family::dsp::DiffuserCoefficients diffusion;
};

// The state of the filters every repeat passes on its way back into the lines: the tone tilt and
// the two loop filters, one line per lane (see Lanes.h), so that a span runs both lines in one
// register.
struct LineChains
{
    family::dsp::ToneTilt<lanes::Float4> tone;
    family::dsp::BiquadState<lanes::Float4> highPass, lowPass;

    // One sample of both chains up to the limiter: the tone tilt, then the loop filters in the path.
    template <bool highPassOn, bool lowPassOn>
    [[gnu::always_inline]] lanes::Float4 filter (lanes::Float4 x, const ChainCoefficients& c) noexcept
    {
        x = tone.process (x, c.tone);
        if constexpr (highPassOn)
            x = highPass.process (x, c.highPass);
        if constexpr (lowPassOn)
            x = lowPass.process (x, c.lowPass);
        return x;
    }

    // Restarts one line's chain from rest.
    void rest (int line) noexcept
    {
        for (auto* state : { &tone.low1, &tone.low2, &tone.highIn, &tone.highOut, &highPass.s1, &highPass.s2,
                             &lowPass.s1, &lowPass.s2 })
            (*state)[line] = 0.0f;
    }
};

// The feedback loop around the two delay lines (Engine): the smoothed controls, the loop filters of both
// lines, the stereo routing and the equal-power mix.
class Loop
{
public:
    static constexpr int coefficientInterval = 16;
    // The longest span run at once, when no control moves.
    static constexpr int maxSpan = 64;
    // The spans of a block in which nothing moves (shorter ones measured no faster).
    static constexpr int steadySpan = 64;
    // A block of up to a whole span runs as one span, in whole groups of eight, and a longer one
    // in whole spans: halves of a short block, the second one's reads and routing going along
    // with the first one's recursion, measured slower than one span's reads done before it.
    static constexpr int steadySpanFor (int numSamples) noexcept
    {
        return std::clamp (numSamples / 8 * 8, 8, steadySpan);
    }

    // Empties the lines and the chains for a sample rate and starts every smoother at the current
    // controls, with no glide; the first block's controls place them again. Lines emptied here
    // hold silence as far back as any read reaches, so silence can put the loop to sleep at once.
    void prepare (Engine& lines, double sampleRate, const Controls& current);

    // Sets the smoothers' targets from one block's controls.
    void setTargets (const Controls& controls, double sampleRate) noexcept;

    // Runs the echo in place on one or two channels; `right` is null for a mono block. A block of
    // exact silence that would change nothing (see restsOnSilence) only moves the lines on. A
    // caller that has already seen the block is silence says so, and it is not looked at again.
    void process (Engine& lines, float* left, float* right, int numSamples, bool inputKnownSilent = false) noexcept;

    // Whether the last block slept: it was silence, and the loop rested on it (see restsOnSilence).
    bool slept() const noexcept { return asleep; }

    // The largest magnitude of each channel of the last block's output as the loop wrote it, as
    // bits (family::dsp::peakOfMagnitudeBits); the right one is 0 for a mono block.
    const std::array<int, 2>& outputPeakBits() const noexcept { return outputBits; }

    // The largest magnitude of each channel the mix has written so far in a block.
    struct OutputPeaks
    {
        family::dsp::LargestMagnitude left, right;

        std::array<int, 2> bits() const noexcept { return { left.bits(), right.bits() }; }
    };

    const ChainCoefficients& getCoefficients() const noexcept { return coefficients; }
    const LineChains& getChains() const noexcept { return chains; }
    float getDelaySamples() const noexcept { return smoother (Control::delay).getCurrentValue(); }
    const Ducker& getDucker() const noexcept { return ducker; }
    // Whether drive, diffusion or freeze is in the loop's path now (see LoopAdded.cpp).
    bool addedStagesInPath() const noexcept { return added.driveIn || added.diffusionIn || added.holdIn; }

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
        // The ducker's and the motion's amounts: per sample while they move, else one value.
        std::array<float, maxSpan> duck, motion;
        bool duckMoving = false, motionMoving = false;
        float duckSteady = 0.0f, motionSteady = 0.0f;
        bool ducked = false; // whether the ducker has anything to do in the span
        // While drive or freeze is in the path (see LoopAdded.cpp): how far the drive is faded in
        // and how firmly the loop holds, per sample.
        std::array<float, maxSpan> drivePresence, hold;
        std::uint64_t clock = 0; // samples since the preparation, at the span's first
    };

    // The repeats a span will hear, read from the lines before it writes them.
    struct SpanReads
    {
        std::array<float, maxSpan> leftDelay, left, right;
    };

    void advanceControls (SpanControls& controls, int length) noexcept;
    // Adds the motion's wander to the span's delays, if it is on; true when every read of the
    // span still precedes its writes.
    bool wanderDelays (SpanControls& controls, SpanReads& reads, int length, bool readsPrecedeWrites) noexcept;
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
    void runBlock (Engine& lines, float* left, float* right, int numSamples) noexcept;

    // The controls of a block in which nothing moves. Made with every field named: the release
    // build fails on a field left out.
    struct SteadyControls
    {
        int span;                    // the length of the block's spans (steadySpanFor)
        float leftDelay, rightDelay; // in samples
        float feedback, wet, dry;
        bool ducked; // whether the ducker has anything to do in the block
        float duckAmount;
        float motionAmount; // the delays wander around their steady values unless 0
        bool driven;        // the drive is in the path, wholly faded in
    };

    // The block's controls when no control moves and both delays, wandering as far as they can,
    // reach back past two of its spans.
    std::optional<SteadyControls> steadyControls (int numSamples) noexcept;

    template <typename Routing, bool highPassOn, bool lowPassOn, bool wanders, bool driven>
    void runSteadyBlock (Engine& lines, const SteadyControls& controls, float* left, float* right,
                         int numSamples) noexcept;

    // Fills the left line's delays; true when every read of the span precedes its writes.
    static bool readsPrecede (const SpanControls& controls, SpanReads& reads, int length) noexcept;
    // Whether every read of the span precedes its writes, at the delays filled in.
    static bool delaysReachPastSpan (const SpanControls& controls, const SpanReads& reads, int length) noexcept;
    // Where the stretch of the span from `from` on whose reads all precede its writes ends.
    static int stretchEnd (const SpanControls& controls, const SpanReads& reads, int from, int length) noexcept;
    // Runs a span as its stretches, run (from, to): a delay that reaches into the span itself (only
    // short ones at low rates) cuts it into stretches whose reads all precede their writes, down to
    // single samples.
    template <typename Run>
    [[gnu::always_inline]] static void inStretches (const SpanControls& controls, const SpanReads& reads,
                                                    bool readsPrecedeWrites, int length, Run&& run) noexcept
    {
        for (int from = 0, to = 0; from < length; from = to)
        {
            to = readsPrecedeWrites ? length : stretchEnd (controls, reads, from, length);
            run (from, to);
        }
    }

    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runMovingSpan (Engine& lines, const SpanControls& controls, SpanReads& reads, bool readsPrecedeWrites,
                        float* left, float* right, int length, OutputPeaks& peaks) noexcept;

    // The stages over samples [from, to) of a span.
    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runStretch (Engine& lines, const SpanControls& controls, SpanReads& reads, float* left, float* right, int from,
                     int to, OutputPeaks& peaks) noexcept;

    // Drive, diffusion and freeze (LoopAdded.cpp).
    struct AddedStages
    {
        bool driveIn = false, diffusionIn = false, holdIn = false;
        family::dsp::Diffuser<lanes::Float4> diffuser;
        // How far the drive's output has taken over from the plain chain's: 0 … 1, gliding.
        Smoother drivePresence;
        // Samples the diffuser has run at a gain of 0 in a row, up to manySilentWrites.
        int diffusionIdle = 0;
        // Each line's diffuser delay, in samples.
        std::array<float, 2> diffusionDelay {};
        float shortestRead = 0.0f; // the shortest delay any read takes
    };

    void prepareAddedStages (double sampleRate);
    // Puts each added stage in or out of the path for the block to come.
    void placeAddedStages (const Engine& lines) noexcept;
    bool addedStagesAtRest() const noexcept;
    bool addedStagesRestOnSilence() const noexcept;
    // Counts a block of samples run at the diffuser's present gain.
    void countDiffusionIdle (int length) noexcept;
    // The delays of one sample's reads with the added stages in the path, in place: the motion's
    // wander as loose as the hold lets it be, the stages' delays taken off, rounded as the hold
    // asks.
    bool shiftDelays (SpanControls& controls, SpanReads& reads, int length) noexcept;
    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runAddedSpan (Engine& lines, const SpanControls& controls, SpanReads& reads, bool readsPrecedeWrites,
                       float* left, float* right, int length, OutputPeaks& peaks) noexcept;
    // A stretch's reads mixed into its input, in place, ducked while the input plays if the ducker
    // is on: the last stage of the moving and the added stretches alike.
    template <typename Routing>
    void mixStretch (const SpanControls& controls, const SpanReads& reads, int from, int length, float* l, float* r,
                     OutputPeaks& peaks) noexcept;
    template <typename Routing, bool highPassOn, bool lowPassOn>
    void runAddedStretch (Engine& lines, const SpanControls& controls, SpanReads& reads, float* left, float* right,
                          int from, int to, OutputPeaks& peaks) noexcept;

    float sampleRate = 48000.0f;
    double sampleRateDouble = 48000.0;

    std::array<Smoother, numControls> smoothers; // in the order of the control table
    StereoMode mode = StereoMode::stereo;

    ChainCoefficients coefficients;
    LineChains chains;
    MixGains gains;
    Ducker ducker;
    Motion motion;
    AddedStages added;
    // Samples since the preparation: the ducker's and the motion's steps keep to it, whatever the
    // blocks, and a block asleep only counts on.
    std::uint64_t clock = 0;

    // The controls the coefficients were last computed from: the same input gives the same
    // result, so they are recomputed only while a smoother moves.
    float coefficientsTone = 0.0f, coefficientsHighPass = 0.0f, coefficientsLowPass = 0.0f;
    float coefficientsDrive = 0.0f, coefficientsDiffusion = 0.0f;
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
    std::array<int, 2> outputBits {};
};
} // namespace echo
