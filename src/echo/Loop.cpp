#include "echo/Loop.h"

#include "echo/LoopStages.h"
#include "family/dsp/FlushDenormals.h"
#include "family/dsp/Multiversion.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

// Which path of the loop runs when. Every path computes, sample by sample, what
// tests/echo/ReferenceEcho.cpp states plainly; the tests hold them to it bit for bit (the mix
// within its stated bound), at every block size.
//
//   process          a block of silence while the loop rests on it only moves the lines on
//                    (restsOnSilence); any other block runs one of the two paths:
//   runSteadyBlock   when no control moves and both delays reach back past two spans (the common
//                    case; the motion's wander may move them, as far as it can): span by span, the
//                    same stages in the same order, the recursion of one span carrying the reads
//                    and the routing of the next. A block of up to a whole span runs as one span
//                    (steadySpanFor).
//   runMovingSpan    otherwise, span by span: the controls of each sample (advanceControls), then
//                    the stages over the span (runStretch): reads → routing → recursion → limiter
//                    and writes → mix. Spans are up to 64 long and end where the coefficients are
//                    due while the tone or a cutoff moves (every 16th sample). A delay shorter than
//                    its span (short times at low rates) cuts it into stretches whose reads all
//                    precede their writes, down to single samples. A value that is not a number
//                    re-runs only the recursion and the limiter, sample by sample.
//
// Both paths are templates over the stereo routing and the loop filters in the path
// (withPathShape), built once per vector unit (family/dsp/Multiversion.h). The stages they share
// are in LoopStages.h; the controls they read, in LoopControls.cpp.
namespace echo
{
void Loop::process (Engine& lines, float* left, float* right, int numSamples, bool inputKnownSilent) noexcept
{
    using family::dsp::isSilent;
    placeAddedStages (lines);
    const bool silentInput =
        inputKnownSilent || (isSilent (left, numSamples) && (right == nullptr || isSilent (right, numSamples)));
    // Awake, the coefficients and the resting filters are brought to where this block would start
    // them, flushed as the block would be, so that the first block after a preparation or a
    // change can already sleep.
    if (silentInput && ! asleep)
    {
        const family::dsp::FlushDenormals flushed;
        startSpan();
    }
    // Asleep, the filters and the lines stay as they were: only a control that starts to move can
    // end the rest before sound does.
    asleep = silentInput && (asleep ? atRest() : restsOnSilence());
    if (asleep)
    {
        // The full path would write silence to the lines and give the silence that came in. Lines
        // that hold only silence all along need no more of it.
        if (silentWrites < lines.getSize())
            lines.writeSilence (numSamples);
        else
            lines.skipSilence (numSamples);
        silentWrites = std::min (manySilentWrites, silentWrites + numSamples);
        countDiffusionIdle (std::max (numSamples, 0));
        clock += (std::uint64_t) std::max (numSamples, 0);
        outputBits = {};
        return;
    }
    runBlock (lines, left, right, numSamples);
    clock += (std::uint64_t) std::max (numSamples, 0);
    // Sound that comes in wakes the loop; once it is gone, what the lines hold is counted.
    silentWrites = silentInput && lines.lastWrittenAreSilent (numSamples)
        ? std::min (manySilentWrites, silentWrites + numSamples)
        : 0;
}

namespace
{
template <typename Routing>
struct RoutingIs
{
    using type = Routing;
};

template <bool on>
using InPath = std::integral_constant<bool, on>;

// Calls `run` with the block's routing and with whether each loop filter is in the path, as types:
// each path is built once for each combination and tests none of them sample by sample.
template <typename Run>
[[gnu::always_inline]] inline void withPathShape (bool mono, StereoMode mode, const ChainCoefficients& c,
                                                  Run&& run) noexcept
{
    const auto withFilters = [&](auto routing) __attribute__ ((always_inline))
    {
        if (c.highPassOn)
            c.lowPassOn ? run (routing, InPath<true> {}, InPath<true> {})
                        : run (routing, InPath<true> {}, InPath<false> {});
        else
            c.lowPassOn ? run (routing, InPath<false> {}, InPath<true> {})
                        : run (routing, InPath<false> {}, InPath<false> {});
    };
    if (mono)
        withFilters (RoutingIs<stages::MonoRouting> {});
    else if (mode == StereoMode::pingPong)
        withFilters (RoutingIs<stages::PingPongRouting> {});
    else if (mode == StereoMode::cross)
        withFilters (RoutingIs<stages::CrossRouting> {});
    else
        withFilters (RoutingIs<stages::StereoRouting> {});
}

// Where the loader picks each path's version for the processor (Multiversion.h), the paths are
// built once per vector unit with FAMILY_ALL_REGISTERS. Where it cannot, each is built into three
// functions of its own here, one per unit, around the one always-inlined body, and runBlock calls
// the one for the unit found when the program started: a load and a branch per block.
#if FAMILY_PICKED_VERSIONS
#define ECHO_PATH_VERSIONS [[gnu::always_inline]] inline

const family::dsp::VectorUnit loopUnit = family::dsp::vectorUnit();

template <typename Path>
[[gnu::noinline]] FAMILY_FOR_AVX512 void onAvx512 (const Path& path) noexcept
{
    path();
}

template <typename Path>
[[gnu::noinline]] FAMILY_FOR_AVX2 void onAvx2 (const Path& path) noexcept
{
    path();
}

template <typename Path>
[[gnu::noinline]] void onPortable (const Path& path) noexcept
{
    path();
}
#else
#define ECHO_PATH_VERSIONS FAMILY_ALL_REGISTERS
#endif

// Runs `path` (an always-inlined lambda that calls one of the paths) in the processor's version.
template <typename Path>
[[gnu::always_inline]] inline void inUnitVersion (const Path& path) noexcept
{
#if FAMILY_PICKED_VERSIONS
    switch (loopUnit)
    {
        case family::dsp::VectorUnit::avx512:
            onAvx512 (path);
            return;
        case family::dsp::VectorUnit::avx2:
            onAvx2 (path);
            return;
        case family::dsp::VectorUnit::portable:
            break;
    }
    onPortable (path);
#else
    path();
#endif
}
} // namespace

void Loop::startSpan() noexcept
{
    updateCoefficients();
    restFiltersOutOfPath();
}

void Loop::runBlock (Engine& lines, float* left, float* right, int numSamples) noexcept
{
    // The repeats die away into numbers too small to matter, which the processor would otherwise
    // handle slowly: flushed to zero, as the reference does.
    const family::dsp::FlushDenormals flushed;
    startSpan();
    if (const auto steady = steadyControls (numSamples))
    {
        withPathShape (right == nullptr, mode, coefficients,
                       [&] (auto routing, auto highPass, auto lowPass)
                       {
                           using Routing = typename decltype (routing)::type;
                           constexpr bool highPassOn = decltype (highPass)::value,
                                          lowPassOn = decltype (lowPass)::value;
                           // The drive as a version of its own: even a branch on it in the loop slowed every
                           // undriven echo by 2 to 3 %.
                           const auto run = [&](auto wanders, auto driven) __attribute__ ((always_inline))
                           {
                               inUnitVersion ([&]() __attribute__ ((always_inline)) {
                                   runSteadyBlock<Routing, highPassOn, lowPassOn, decltype (wanders)::value,
                                                  decltype (driven)::value> (lines, *steady, left, right, numSamples);
                               });
                           };
                           using Yes = std::true_type;
                           using No = std::false_type;
                           if (steady->motionAmount != 0.0f)
                               steady->driven ? run (Yes {}, Yes {}) : run (Yes {}, No {});
                           else
                               steady->driven ? run (No {}, Yes {}) : run (No {}, No {});
                       });
        // The next block, if steady at these delays too, will write and read there.
        lines.prefetchNext (numSamples, steady->leftDelay, steady->rightDelay);
        return;
    }

    SpanControls controls;
    SpanReads reads;
    OutputPeaks peaks;
    for (int begin = 0; begin < numSamples;)
    {
        startSpan();
        // The coefficients follow the tone and the cutoffs on every 16th sample of the block; while
        // those rest, the updates due then would compute the same values, so longer spans are exact.
        const int length = std::min (numSamples - begin, coefficientsAtRest() ? maxSpan : coefficientInterval);
        advanceControls (controls, length);
        controls.clock = clock + (std::uint64_t) begin;
        const bool withAdded = addedStagesInPath();
        const bool ahead = withAdded ? shiftDelays (controls, reads, length)
                                     : wanderDelays (controls, reads, length, readsPrecede (controls, reads, length));
        float* l = left + begin;
        float* r = right == nullptr ? nullptr : right + begin;
        withPathShape (right == nullptr, mode, coefficients,
                       [&] (auto routing, auto highPass, auto lowPass)
                       {
                           using Routing = typename decltype (routing)::type;
                           constexpr bool highPassOn = decltype (highPass)::value,
                                          lowPassOn = decltype (lowPass)::value;
                           if (withAdded)
                               inUnitVersion ([&]() __attribute__ ((always_inline)) {
                                   runAddedSpan<Routing, highPassOn, lowPassOn> (lines, controls, reads, ahead, l, r,
                                                                                 length, peaks);
                               });
                           else
                               inUnitVersion ([&]() __attribute__ ((always_inline)) {
                                   runMovingSpan<Routing, highPassOn, lowPassOn> (lines, controls, reads, ahead, l, r,
                                                                                  length, peaks);
                               });
                       });
        countDiffusionIdle (length);
        begin += length;
    }
    outputBits = peaks.bits();
}

std::optional<Loop::SteadyControls> Loop::steadyControls (int numSamples) noexcept
{
    // Of the added stages the drive alone can be steady: its curve keeps nothing from sample to
    // sample, so it runs over a span's pairs between the recursion and the limiter.
    if (numSamples <= 0 || ! atRest() || added.diffusionIn || added.holdIn)
        return std::nullopt;
    gains.update (smoother (Control::mix).getTargetValue());
    const float delay = smoother (Control::delay).getTargetValue();
    const float duck = smoother (Control::duck).getTargetValue();
    const float motionAmount = smoother (Control::motion).getTargetValue();
    const SteadyControls controls { .span = steadySpanFor (numSamples),
                                    .leftDelay = smoother (Control::stereo).getTargetValue() * delay,
                                    .rightDelay = delay,
                                    .feedback = smoother (Control::feedback).getTargetValue(),
                                    .wet = gains.wet,
                                    .dry = gains.dry,
                                    .ducked = duck != 0.0f || ! ducker.idle(),
                                    .duckAmount = duck,
                                    .motionAmount = motionAmount,
                                    .driven = added.driveIn };
    // The wander may bring a read a little nearer (a sample more for the rounding of its line).
    const float nearest =
        2.0f * (float) controls.span + 2.0f + (motionAmount != 0.0f ? motion.farthest() + 1.0f : 0.0f);
    if (! (controls.leftDelay > nearest) || ! (controls.rightDelay > nearest))
        return std::nullopt;
    return controls;
}

template <typename Routing, bool highPassOn, bool lowPassOn, bool wanders, bool driven>
ECHO_PATH_VERSIONS void Loop::runSteadyBlock (Engine& lines, const SteadyControls& controls, float* left, float* right,
                                              int numSamples) noexcept
{
    // Nothing moves, and every delay reaches back past two whole spans. Each span runs the stages
    // in order: read, route, the recursion, the limiter and the writes, the mix. The recursion of
    // the filters is one long chain of dependent steps, sample after sample: while one span's
    // runs, the reads and the routing of the next one, which do not depend on it, go along in
    // the same loop and fill the time its steps wait. (More in that loop, the span's mix among
    // it, or the next block's first reads, measured slower: the steps' waiting work fills the
    // schedulers.) (No per-sample arrays of the controls: filled by one unit's code and read by
    // another's wider loads, they would wait on each other. The motion's wander is worked out
    // eight samples at a time, as they are read. The reads are the function's own: kept where
    // the output could alias them, they would stop the compiler from keeping anything in
    // registers. The stages below are lambdas built into this loop, for the same reason.)
    const float leftDelay = controls.leftDelay, rightDelay = controls.rightDelay;
    const stages::SteadyValue feedback (controls.feedback), wet (controls.wet), dry (controls.dry);
    const stages::SteadyValue leftDelays (leftDelay), rightDelays (rightDelay);
    // The right input: the left channel again in a mono block.
    const float* inRight = Routing::mono ? left : right;

    // What a span has read from the lines and made of it with the input: both lines' inputs as
    // pairs (see Lanes.h). This span's, and the next one's as it is read.
    struct ReadSpan
    {
        SpanReads reads;
        alignas (32) std::array<float, 2 * maxSpan> routed;
    };
    std::array<ReadSpan, 2> spans;
    ReadSpan* thisSpan = &spans[0];
    ReadSpan* nextSpan = &spans[1];
    alignas (32) std::array<float, 2 * maxSpan> stored; // what the lines store of this span, as pairs
    OutputPeaks peaks;
    int begin = 0; // this span's first sample in the block, where the lines are to be written now

    // Read. Nearly always, every read of the block at a steady delay shares one fraction (see
    // steadyRead).
    const int groupsEnd = (numSamples + 7) / 8 * 8;
    const Engine::SteadyRead steadyLeft = wanders ? Engine::SteadyRead {} : lines.steadyRead (0, leftDelay, groupsEnd);
    const Engine::SteadyRead steadyRight =
        wanders ? Engine::SteadyRead {} : lines.steadyRead (1, rightDelay, groupsEnd);
    // Reads eight samples of both lines from `ahead` samples past this span's first on.
    const auto readEight = [&](int ahead, float* toLeft, float* toRight) __attribute__ ((always_inline))
    {
        const int slot = lines.getWritePos() + ahead;
        if constexpr (wanders)
        {
            const auto delays =
                motion.eight (leftDelay, rightDelay, controls.motionAmount, clock + (std::uint64_t) (begin + ahead));
            lines.readEight (0, slot, delays.left, toLeft);
            lines.readEight (1, slot, delays.right, toRight);
        }
        else
        {
            if (steadyLeft.valid)
                Engine::readEight (steadyLeft, begin + ahead, toLeft);
            else
                lines.readEight (0, slot, leftDelays.eight, toLeft);
            if (steadyRight.valid)
                Engine::readEight (steadyRight, begin + ahead, toRight);
            else
                lines.readEight (1, slot, rightDelays.eight, toRight);
        }
    };
    // Reads and routes, in whole groups of eight, samples [from, to) of the span starting `ahead`
    // samples past this one's first (`from` starts a group, and the arrays end on one).
    const auto readAndRoute = [&](int ahead, int from, int to, ReadSpan& span) __attribute__ ((always_inline))
    {
        SpanReads& reads = span.reads;
        for (int k = from; k < to; k += 8)
            readEight (ahead + k, &reads.left[(std::size_t) k], &reads.right[(std::size_t) k]);
        const int spanStart = begin + ahead;
        stages::routeSpan<Routing> (feedback, reads.left.data() + from, reads.right.data() + from,
                                    left + spanStart + from, inRight + spanStart + from, span.routed.data() + 2 * from,
                                    to - from);
    };

    // Local copies: stores to the block's samples cannot alias them.
    LineChains chainState = chains;
    const ChainCoefficients chainCoefficients = coefficients;
    // Samples [from, to) of this span through the recursion, from its routed pairs to the pairs
    // the lines store.
    const auto recurse = [&](int from, int to) __attribute__ ((always_inline))
    {
        stages::filterSpan<highPassOn, lowPassOn> (chainState, chainCoefficients, thisSpan->routed.data() + 2 * from,
                                                   stored.data() + 2 * from, to - from);
    };
    // The mix of this span's reads into its input, in place: ducked while the input plays, if the
    // ducker is on.
    const auto mix = [&](int length) __attribute__ ((always_inline))
    {
        const SpanReads& reads = thisSpan->reads;
        float* outLeft = left + begin;
        float* outRight = right == nullptr ? nullptr : right + begin;
        if (controls.ducked)
        {
            alignas (32) std::array<float, maxSpan> duckedWet;
            stages::duckWet (ducker, wet, controls.duckAmount, outLeft, inRight + begin, duckedWet.data(), length,
                             clock + (std::uint64_t) begin);
            stages::mixSpan<Routing::mono> (duckedWet.data(), dry, reads.left.data(), reads.right.data(), outLeft,
                                            outRight, length, peaks);
        }
        else
        {
            stages::mixSpan<Routing::mono> (wet, dry, reads.left.data(), reads.right.data(), outLeft, outRight, length,
                                            peaks);
        }
    };

    const int spanLength = controls.span;
    int length = std::min (numSamples, spanLength);
    readAndRoute (0, 0, length, *thisSpan);
    while (begin < numSamples)
    {
        const int nextLength = std::min (numSamples - begin - length, spanLength);
        const LineChains atStart = chainState;

        // The recursion of this span, with the reads and the routing of the next one along as
        // far as both spans go, the rest of the next one's after.
        int k = 0;
        if (nextLength > 0)
        {
            const int together = std::min (length, nextLength) / 8 * 8;
            SpanReads& nextReads = nextSpan->reads;
            for (; k < together; k += 8)
            {
                recurse (k, k + 8);
                const auto at = (std::size_t) k;
                readEight (length + k, &nextReads.left[at], &nextReads.right[at]);
                stages::routeEight<Routing> (stages::gainsAt (feedback, k), &nextReads.left[at], &nextReads.right[at],
                                             left + begin + length + k, inRight + begin + length + k,
                                             nextSpan->routed.data() + 2 * k);
            }
            readAndRoute (length, together, nextLength, *nextSpan);
        }
        recurse (k, length);

        // The drive, the limiter and the writes.
        if constexpr (driven)
            stages::driveAndLimitOrRedo<highPassOn, lowPassOn> (chainState, atStart, chainCoefficients,
                                                                thisSpan->routed.data(), stored.data(), length);
        else
            stages::limitOrRedo<highPassOn, lowPassOn> (chainState, atStart, chainCoefficients, thisSpan->routed.data(),
                                                        stored.data(), length);
        lines.writePairs (stored.data(), length);

        mix (length);

        begin += length;
        length = nextLength;
        std::swap (thisSpan, nextSpan);
    }
    chains = chainState;
    outputBits = peaks.bits();
}

bool Loop::readsPrecede (const SpanControls& controls, SpanReads& reads, int length) noexcept
{
    // Sample k of a stretch reads up to two samples past its delay, so the stretch's reads all
    // come before its writes when each delay exceeds k + 2; the whole span, when every delay
    // exceeds length + 1.
    const float nearest = (float) length + 1.0f;
    int tooNear = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto index = (std::size_t) k;
        reads.leftDelay[index] = controls.ratio[index] * controls.delay[index];
        tooNear |= (int) ! (reads.leftDelay[index] > nearest) | (int) ! (controls.delay[index] > nearest);
    }
    return tooNear == 0;
}

bool Loop::delaysReachPastSpan (const SpanControls& controls, const SpanReads& reads, int length) noexcept
{
    const float nearest = (float) length + 1.0f;
    int tooNear = 0;
    for (int k = 0; k < length; ++k)
        tooNear |=
            (int) ! (reads.leftDelay[(std::size_t) k] > nearest) | (int) ! (controls.delay[(std::size_t) k] > nearest);
    return tooNear == 0;
}

bool Loop::wanderDelays (SpanControls& controls, SpanReads& reads, int length, bool readsPrecedeWrites) noexcept
{
    if (! controls.motionMoving && controls.motionSteady == 0.0f)
        return readsPrecedeWrites;
    if (controls.motionMoving)
        motion.move (reads.leftDelay.data(), controls.delay.data(), controls.motion.data(), length, controls.clock);
    else
        motion.move (reads.leftDelay.data(), controls.delay.data(), controls.motionSteady, length, controls.clock);
    return delaysReachPastSpan (controls, reads, length);
}

int Loop::stretchEnd (const SpanControls& controls, const SpanReads& reads, int from, int length) noexcept
{
    for (int k = from; k < length; ++k)
    {
        const auto index = (std::size_t) k;
        const float nearest = (float) (k - from) + 2.0f;
        if (! (reads.leftDelay[index] > nearest) || ! (controls.delay[index] > nearest))
            return std::max (k, from + 1);
    }
    return length;
}

template <typename Routing, bool highPassOn, bool lowPassOn>
ECHO_PATH_VERSIONS void Loop::runMovingSpan (Engine& lines, const SpanControls& controls, SpanReads& reads,
                                             bool readsPrecedeWrites, float* left, float* right, int length,
                                             OutputPeaks& peaks) noexcept
{
    inStretches (
        controls, reads, readsPrecedeWrites, length, [&](int from, int to) __attribute__ ((always_inline)) {
            runStretch<Routing, highPassOn, lowPassOn> (lines, controls, reads, left, right, from, to, peaks);
        });
}

template <typename Routing, bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void Loop::runStretch (Engine& lines, const SpanControls& controls, SpanReads& reads,
                                                     float* left, float* right, int from, int to,
                                                     OutputPeaks& peaks) noexcept
{
    const int length = to - from;
    const auto at = [from](auto& values) __attribute__ ((always_inline)) { return values.data() + from; };
    float* l = left + from;
    float* r = right == nullptr ? nullptr : right + from;
    const float* inRight = Routing::mono ? l : r;

    lines.readAhead (0, at (reads.leftDelay), at (reads.left), length);
    lines.readAhead (1, at (controls.delay), at (reads.right), length);

    alignas (32) std::array<float, 2 * maxSpan> routed, stored; // both lines' inputs as pairs, then what they store
    stages::routeSpan<Routing> (at (controls.feedback), at (reads.left), at (reads.right), l, inRight, routed.data(),
                                length);

    // Local copies: stores to the span's samples cannot alias them.
    const ChainCoefficients chainCoefficients = coefficients;
    LineChains chainState = chains;
    const LineChains atStart = chainState;
    stages::filterSpan<highPassOn, lowPassOn> (chainState, chainCoefficients, routed.data(), stored.data(), length);
    stages::limitOrRedo<highPassOn, lowPassOn> (chainState, atStart, chainCoefficients, routed.data(), stored.data(),
                                                length);
    chains = chainState;

    lines.writePairs (stored.data(), length);
    mixStretch<Routing> (controls, reads, from, length, l, r, peaks);
}

template <typename Routing, bool highPassOn, bool lowPassOn>
ECHO_PATH_VERSIONS void Loop::runAddedSpan (Engine& lines, const SpanControls& controls, SpanReads& reads,
                                            bool readsPrecedeWrites, float* left, float* right, int length,
                                            OutputPeaks& peaks) noexcept
{
    inStretches (
        controls, reads, readsPrecedeWrites, length, [&](int from, int to) __attribute__ ((always_inline)) {
            runAddedStretch<Routing, highPassOn, lowPassOn> (lines, controls, reads, left, right, from, to, peaks);
        });
}

namespace
{
// One sample's input to both lines' chains with the added stages in the path: as the hold takes
// over, the input fades out and the loop's gain rises to exactly 1.
template <typename Routing>
[[gnu::always_inline]] inline lanes::Float4 addedRouted (float inL, float inR, float wetL, float wetR, float g,
                                                         float hold, bool holdIn) noexcept
{
    if (holdIn)
    {
        inL = inL * (1.0f - hold);
        inR = inR * (1.0f - hold);
        g = g * (1.0f - hold) + hold;
    }
    return lanes::Float4 { Routing::template left<float> (inL, inR, wetL, wetR, g),
                           Routing::template right<float> (inL, inR, wetL, wetR, g), 0.0f, 0.0f };
}
} // namespace

template <typename Routing, bool highPassOn, bool lowPassOn>
[[gnu::always_inline]] inline void Loop::runAddedStretch (Engine& lines, const SpanControls& controls, SpanReads& reads,
                                                          float* left, float* right, int from, int to,
                                                          OutputPeaks& peaks) noexcept
{
    // The moving path's stages with drive, diffusion and freeze among them, sample by sample
    // from the reads to the writes (see LoopAdded.cpp).
    using lanes::Float4;
    const int length = to - from;
    const auto at = [from](auto& values) __attribute__ ((always_inline)) { return values.data() + from; };
    float* l = left + from;
    float* r = right == nullptr ? nullptr : right + from;
    const float* inRight = Routing::mono ? l : r;
    float* readLeft = at (reads.left);
    float* readRight = at (reads.right);
    const float* feedback = at (controls.feedback);
    const float* holds = at (controls.hold);
    const float* presences = at (controls.drivePresence);

    lines.readAhead (0, at (reads.leftDelay), readLeft, length);
    lines.readAhead (1, at (controls.delay), readRight, length);

    const ChainCoefficients c = coefficients;
    const bool driveIn = added.driveIn, diffusionIn = added.diffusionIn, holdIn = added.holdIn;
    // The diffuser takes nothing but the reads: the whole span of them first.
    if (diffusionIn)
    {
        alignas (32) std::array<Float4, maxSpan> diffused;
        for (int k = 0; k < length; ++k)
            diffused[(std::size_t) k] = Float4 { readLeft[k], readRight[k], 0.0f, 0.0f };
        added.diffuser.processSpan (diffused.data(), length, c.diffusion);
        for (int k = 0; k < length; ++k)
        {
            readLeft[k] = diffused[(std::size_t) k][0];
            readRight[k] = diffused[(std::size_t) k][1];
        }
    }

    // The recursion: what each sample feeds back, through the loop filters, both lines in one
    // register; the drive, the limiter and the hold then over the whole span, which only the
    // filters' recursion ties sample to sample.
    const LineChains atStart = chains;
    LineChains chain = atStart;
    alignas (32) std::array<float, 2 * maxSpan> routed, stored;
    for (int k = 0; k < length; ++k)
    {
        const Float4 x =
            addedRouted<Routing> (l[k], inRight[k], readLeft[k], readRight[k], feedback[k], holds[k], holdIn);
        lanes::storePair (routed.data() + 2 * k, x);
        lanes::storePair (stored.data() + 2 * k, chain.filter<highPassOn, lowPassOn> (x, c));
    }
    if (driveIn)
        stages::driveSpan (stored.data(), presences, c.drive, length);
    bool finite = stages::limitSpan (stored.data(), 2 * length);
    if (finite && holdIn)
        finite = stages::holdSpan (stored.data(), routed.data(), holds, length);
    if (! finite)
    {
        // A value that is not a number somewhere: the span again from its start, sample by sample,
        // each line that gives one resting its chain, as on the other paths.
        chain = atStart;
        for (int k = 0; k < length; ++k)
        {
            const Float4 x =
                addedRouted<Routing> (l[k], inRight[k], readLeft[k], readRight[k], feedback[k], holds[k], holdIn);
            Float4 y = chain.filter<highPassOn, lowPassOn> (x, c);
            if (driveIn)
                y = y * (1.0f - presences[k]) + family::dsp::drive (y, c.drive) * presences[k];
            for (int line = 0; line < 2; ++line)
            {
                float v = family::dsp::softLimit (y[line]);
                if (holdIn)
                    v = v * (1.0f - holds[k]) + x[line] * holds[k];
                if (std::isnan (v))
                {
                    v = 0.0f;
                    chain.rest (line);
                }
                stored[(std::size_t) (2 * k + line)] = v;
            }
        }
    }
    chains = chain;
    lines.writePairs (stored.data(), length);
    mixStretch<Routing> (controls, reads, from, length, l, r, peaks);
}

template <typename Routing>
[[gnu::always_inline]] inline void Loop::mixStretch (const SpanControls& controls, const SpanReads& reads, int from,
                                                     int length, float* l, float* r, OutputPeaks& peaks) noexcept
{
    const auto at = [from](const auto& values) __attribute__ ((always_inline)) { return values.data() + from; };
    const float* inRight = Routing::mono ? l : r;
    if (! controls.ducked)
    {
        stages::mixSpan<Routing::mono> (at (controls.wet), at (controls.dry), at (reads.left), at (reads.right), l, r,
                                        length, peaks);
        return;
    }
    alignas (16) std::array<float, maxSpan> wet;
    const std::uint64_t now = controls.clock + (std::uint64_t) from;
    if (controls.duckMoving)
        stages::duckWet (ducker, at (controls.wet), at (controls.duck), l, inRight, wet.data(), length, now);
    else
        stages::duckWet (ducker, at (controls.wet), controls.duckSteady, l, inRight, wet.data(), length, now);
    stages::mixSpan<Routing::mono> (wet.data(), at (controls.dry), at (reads.left), at (reads.right), l, r, length,
                                    peaks);
}

namespace
{
// Whether one sample of silence through both chains gives exactly zero and leaves every state as
// it was, bit for bit: then every further sample of silence does the same.
template <bool highPassOn, bool lowPassOn>
bool chainsFixedOnSilence (const LineChains& chains, const ChainCoefficients& c) noexcept
{
    LineChains chain = chains;
    const LineChains before = chain;
    const lanes::Float4 y = chain.filter<highPassOn, lowPassOn> (lanes::Float4 {}, c);
    return family::dsp::isSilent (reinterpret_cast<const float*> (&y), 4)
        && std::memcmp (&chain, &before, sizeof (LineChains)) == 0;
}
} // namespace

bool Loop::chainsRestOnSilence() const noexcept
{
    // Filter states decay to exact zero, or to values so small that every step they would take is
    // flushed away: such a state stays as it is and adds nothing to what the loop stores. The
    // step is tried as the audio thread runs it, with tiny values flushed.
    const family::dsp::FlushDenormals flushed;
    const auto& c = coefficients;
    if (c.highPassOn)
        return c.lowPassOn ? chainsFixedOnSilence<true, true> (chains, c)
                           : chainsFixedOnSilence<true, false> (chains, c);
    return c.lowPassOn ? chainsFixedOnSilence<false, true> (chains, c) : chainsFixedOnSilence<false, false> (chains, c);
}

bool Loop::restsOnSilence() const noexcept
{
    // A read reaches a few samples past its delay (the Hermite points); the left line's delay
    // is never longer than the right's.
    // The motion's wander reaches further back.
    const float reach = smoother (Control::delay).getCurrentValue() + 8.0f
        + (smoother (Control::motion).getTargetValue() != 0.0f ? motion.farthest() : 0.0f);
    // The coefficients must be those the next span would use; the ducker must have settled.
    return atRest() && (float) silentWrites >= reach && ducker.restsOnSilence() && coefficientsCurrent()
        && chainsRestOnSilence() && addedStagesRestOnSilence();
}
} // namespace echo
