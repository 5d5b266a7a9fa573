#pragma once

#include "family/dsp/Vectors.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>

// A saturation for a feedback loop: each pass through it thickens a loud repeat a little more
// and never raises a quiet one, so the loop decays as its gain says however often it goes round.
//
// The curve is x / sqrt(1 + (k x)²), shifted a little off centre for even harmonics: smooth
// everywhere (its harmonics die away quickly, so oversampling four times leaves nothing to fold
// back), bounded by about 1/k, with a slope of 1 at the working point (6 % more just below it,
// less and less beyond): drive compresses the peaks and leaves the level of quiet signals as it
// is, and no sine comes out with more of its own frequency than it went in with. The stage's gain
// at small signals is 1 at every amount, so a loop's decay stays what its own gain makes it.
// Its cost is a square root and a division at each of the four oversampled points.
//
// The oversampling is two half-bands each way, each a pair of all-pass chains (an elliptic
// half-band split into its two polyphase branches): a few samples of latency, where linear-phase
// half-bands as steep would take tens. The outer one is steep (flat to 0.48 of the rate, 88 dB
// down from 0.52), the inner one wide (it only has to keep images out of the outer one's band).
// The stage's latency is about 3.8 samples of the base rate (latencySamples).
//
// DriveState<V> runs one channel per lane of V; DrivePair runs two in one Float4 with the same
// samples in half the steps. Both take a sample at a time (`process`) or a whole span at once,
// which runs faster where no sample of the span feeds another.
//
// Written once for scalars and vectors, each lane a channel of its own: every lane runs exactly
// the scalar operations in the same order, so a vector of lines and a scalar line give the same
// samples bit for bit.
namespace family::dsp
{
namespace halfBands
{
// Each all-pass section is (a + z⁻²) / (1 + a z⁻²) at the faster rate; the half-band is the mean
// of the even sections' chain and, one sample later, the odd ones'.
//
// Elliptic, 10 sections, transition 0.0104 of the faster rate either side of a quarter: passband
// to 0.2396 flat within 1e-6 dB, stopband from 0.2604 at least 87 dB down.
inline constexpr std::array<float, 10> outer { 0.050658528201617301f, 0.18360883109079149f, 0.35550274183957864f,
                                               0.52486492160371101f, 0.66757375255854767f, 0.7767581451260579f,
                                               0.85578026632709625f, 0.91187113813344067f, 0.95266111254912245f,
                                               0.98502175665013125f };
// Elliptic, 4 sections, transition 0.13: passband to 0.12, stopband from 0.38 at least 79 dB down.
// (An even count, so that both branches are as long: see DrivePair.)
inline constexpr std::array<float, 4> inner { 0.067013490645823542f, 0.24687675823269309f, 0.49912912667634296f,
                                              0.80959842638341606f };
} // namespace halfBands

// One polyphase branch: a chain of first-order all-pass sections in z² of the faster rate, run at
// the slower one, each keeping its last input and output.
template <typename V, std::size_t sections>
struct AllPassChain
{
    std::array<V, sections> lastIn {}, lastOut {};

    // `coefficients` holds both branches' sections interleaved; this chain takes every other one
    // from `first`.
    template <std::size_t all>
    [[gnu::always_inline]] V process (V x, const std::array<float, all>& coefficients, std::size_t first) noexcept
    {
        for (std::size_t i = 0; i < sections; ++i)
        {
            const V y = coefficients[first + 2 * i] * (x - lastOut[i]) + lastIn[i];
            lastIn[i] = x;
            lastOut[i] = y;
            x = y;
        }
        return x;
    }

    template <typename Visit>
    void forEachValue (Visit visit) noexcept
    {
        for (std::size_t i = 0; i < sections; ++i)
        {
            visit (lastIn[i]);
            visit (lastOut[i]);
        }
    }

    // The delay at low frequencies, in samples of the faster rate: (1 - a) / (1 + a) for each
    // section at the slower rate.
    template <std::size_t all>
    static constexpr double delay (const std::array<float, all>& coefficients, std::size_t first) noexcept
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < sections; ++i)
        {
            const double a = coefficients[first + 2 * i];
            sum += 2.0 * (1.0 - a) / (1.0 + a);
        }
        return sum;
    }
};

// A half-band between a rate and twice it, one way or the other, with its two branches.
template <typename V, std::size_t sections>
struct HalfBand
{
    AllPassChain<V, (sections + 1) / 2> even;
    AllPassChain<V, sections / 2> odd;

    struct Pair
    {
        V first, second;
    };

    // One sample in, the two samples at twice the rate out, the earlier first.
    [[gnu::always_inline]] Pair up (V x, const std::array<float, sections>& c) noexcept
    {
        return { even.process (x, c, 0), odd.process (x, c, 1) };
    }

    // Two samples in, the earlier first, one sample at half the rate out.
    [[gnu::always_inline]] V down (V earlier, V later, const std::array<float, sections>& c) noexcept
    {
        return 0.5f * (even.process (later, c, 0) + odd.process (earlier, c, 1));
    }

    template <typename Visit>
    void forEachValue (Visit visit) noexcept
    {
        even.forEachValue (visit);
        odd.forEachValue (visit);
    }

    // The delay at low frequencies, in samples of the faster rate, of the filter either way: the
    // branches agree there, so their sum is delayed by the mean of theirs (the odd one's a sample
    // more).
    static constexpr double delay (const std::array<float, sections>& c) noexcept
    {
        return 0.5 * (decltype (even)::delay (c, 0) + 1.0 + decltype (odd)::delay (c, 1));
    }
};

// What the stage computes from the drive's amount, off the per-sample path.
struct DriveCoefficients
{
    float hardness = 0.0f;   // k: the curve bends from about 1/k on
    float bias = 0.0f;       // the working point's offset on the curve (even harmonics)
    float atBias = 0.0f;     // the curve's value at the working point, taken off again
    float restore = 1.0f;    // 1 / the curve's slope at the working point
    float dcFeedback = 1.0f; // the DC blocker's pole
};

// The hardness at full drive: a sine peaking at 0.5 is pressed by about 6 dB at its peaks.
inline constexpr float fullDriveHardness = 3.0f;
// The working point's offset in units of 1/k: small, so the curve's slope stays within a few
// per cent of 1 on the side it swings towards the centre of the curve.
inline constexpr float driveAsymmetry = 0.2f;
// The largest magnitude the curve is given: far beyond any signal, and small enough that (k x)²
// stays a finite number.
inline constexpr float driveInputLimit = 1.0e6f;
inline constexpr float driveDcCorner = 5.0f; // Hz

// The correctly rounded square root, lane by lane: the processor's instruction, with none of the
// library's error handling around it (a scalar sqrtf checks its result and may call the library).
[[gnu::always_inline]] inline float squareRoot (float x) noexcept
{
#if defined(__SSE__)
    return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x)));
#elif defined(__ARM_NEON)
    return vsqrts_f32 (x);
#else
    return __builtin_sqrtf (x);
#endif
}

[[gnu::always_inline]] inline Float4 squareRoot (Float4 x) noexcept
{
#if defined(__SSE__)
    return (Float4) _mm_sqrt_ps ((__m128) x);
#elif defined(__ARM_NEON)
    return (Float4) vsqrtq_f32 ((float32x4_t) x);
#else
    return Float4 { squareRoot (x[0]), squareRoot (x[1]), squareRoot (x[2]), squareRoot (x[3]) };
#endif
}

// Wider vectors as their halves, which a wider vector unit joins again.
[[gnu::always_inline]] inline Float8 squareRoot (Float8 x) noexcept
{
    const Float4 low = squareRoot (__builtin_shufflevector (x, x, 0, 1, 2, 3));
    const Float4 high = squareRoot (__builtin_shufflevector (x, x, 4, 5, 6, 7));
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline Float16 squareRoot (Float16 x) noexcept
{
    const Float8 low = squareRoot (__builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7));
    const Float8 high = squareRoot (__builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15));
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The curve at a point, as the per-sample path computes it (the working point's value is taken
// with the same operations, so silence gives exactly zero).
template <typename V>
[[gnu::always_inline]] inline V driveCurve (V u, float hardness) noexcept
{
    const V s = hardness * u;
    return u / squareRoot (1.0f + s * s);
}

// The coefficients for an amount from 0 (the curve is the identity) to 1 (full drive): the
// hardness grows with the square of the amount, so low settings bend only the loudest peaks, and
// every coefficient moves continuously to where the stage passes the signal unchanged (but for the
// oversampling filters' delay). A square root and two divisions: cheap enough for every span in
// which the amount moves.
inline DriveCoefficients driveCoefficients (float amount, float sampleRate) noexcept
{
    amount = amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f; // not a number gives 0
    DriveCoefficients c;
    c.hardness = fullDriveHardness * amount * amount;
    // In units of 1/k, the offset would grow without bound as k goes to 0; below k = 1 it stays
    // where it is, where the curve is still all but straight.
    c.bias = driveAsymmetry / (c.hardness > 1.0f ? c.hardness : 1.0f);
    c.atBias = driveCurve (c.bias, c.hardness);
    constexpr float twoPi = 6.2831855f;
    c.dcFeedback = 1.0f / (1.0f + twoPi * driveDcCorner / sampleRate);
    // The curve's slope at the working point is (1 + (k b)²)^(-3/2); the DC blocker's gain at the
    // top of the band is 2 / (1 + its pole): both undone in one gain.
    const float kb = c.hardness * c.bias;
    const float flattening = 1.0f + kb * kb;
    c.restore = flattening * squareRoot (flattening) * (0.5f * (1.0f + c.dcFeedback));
    return c;
}

// The saturation stage's state, one channel per lane.
template <typename V>
struct DriveState
{
    template <typename>
    friend struct DriveState;

    HalfBand<V, halfBands::outer.size()> outerUp, outerDown;
    HalfBand<V, halfBands::inner.size()> innerUp, innerDown;
    // A one-pole high-pass: an off-centre curve makes DC, which a loop would pile up.
    struct DcBlocker
    {
        V in {}, out {};

        [[gnu::always_inline]] V process (V x, const DriveCoefficients& c) noexcept
        {
            out = c.dcFeedback * out + (x - in);
            in = x;
            return out;
        }
    } dcBlocker;

    template <typename Visit>
    void forEachValue (Visit visit) noexcept
    {
        for (auto* filter : { &outerUp, &outerDown })
            filter->forEachValue (visit);
        for (auto* filter : { &innerUp, &innerDown })
            filter->forEachValue (visit);
        visit (dcBlocker.in);
        visit (dcBlocker.out);
    }

    // One sample through the stage at the base rate.
    [[gnu::always_inline]] V process (V x, const DriveCoefficients& c) noexcept
    {
        const auto twice = outerUp.up (limited (x), halfBands::outer);
        const auto first = innerUp.up (twice.first, halfBands::inner);
        const auto second = innerUp.up (twice.second, halfBands::inner);
        const V a = shape (first.first, c), b = shape (first.second, c);
        const V d = shape (second.first, c), e = shape (second.second, c);
        // In turn: as two arguments of one call, the two steps of one filter could go in either order.
        const V earlier = innerDown.down (a, b, halfBands::inner);
        const V later = innerDown.down (d, e, halfBands::inner);
        return dcBlocker.process (c.restore * outerDown.down (earlier, later, halfBands::outer), c);
    }

    // The longest span processSpan takes.
    static constexpr int maxSpan = 64;

    // A span of samples in place, exactly as `process` would give them one by one, filter by
    // filter over the whole span: one sample through the stage is a long chain of dependent steps,
    // too long for the processor to overlap the next sample's with it, where each filter's loop over
    // the span depends on its own last step only. For a loop whose span's reads all precede its
    // writes, so that no sample of the span feeds another one.
    [[gnu::always_inline]] void processSpan (V* x, int length, const DriveCoefficients& c) noexcept
    {
        // The filters as locals: the compiler cannot tell that the writes to `x` leave them be.
        V twice[2 * maxSpan], four[4 * maxSpan];
        {
            auto filter = outerUp;
            for (int k = 0; k < length; ++k)
            {
                const auto pair = filter.up (limited (x[k]), halfBands::outer);
                twice[2 * k] = pair.first;
                twice[2 * k + 1] = pair.second;
            }
            outerUp = filter;
        }
        {
            auto filter = innerUp;
            for (int k = 0; k < 2 * length; ++k)
            {
                const auto pair = filter.up (twice[k], halfBands::inner);
                four[2 * k] = pair.first;
                four[2 * k + 1] = pair.second;
            }
            innerUp = filter;
        }
        shapeAll (four, 4 * length, c);
        {
            auto filter = innerDown;
            for (int k = 0; k < 2 * length; ++k)
                twice[k] = filter.down (four[2 * k], four[2 * k + 1], halfBands::inner);
            innerDown = filter;
        }
        {
            auto filter = outerDown;
            auto blocker = dcBlocker;
            for (int k = 0; k < length; ++k)
                x[k] = blocker.process (c.restore * filter.down (twice[2 * k], twice[2 * k + 1], halfBands::outer), c);
            outerDown = filter;
            dcBlocker = blocker;
        }
    }

    // Back to rest: silence in, silence out from the next sample on.
    void reset() noexcept { *this = DriveState {}; }

    // One lane back to rest, the others as they are: for a loop that drops a line's value that
    // is not a number (it would stay in the filters for ever).
    void rest (int lane) noexcept
        requires (sizeof (V) > sizeof (float))
    {
        forEachValue ([lane] (V& value) { value[lane] = 0.0f; });
    }

    // The delay of the stage at low frequencies, in samples of the base rate (the DC blocker's
    // lead, which fades out within a few octaves above its corner, left out): a reader of a line
    // that feeds through the stage reads this much earlier to keep the delay it means.
    static constexpr double latencySamples() noexcept
    {
        // Each way, each half-band's delay at its faster rate; less the offsets at which the
        // stage takes each filter's output (the later of each pair going down).
        return 2.0 * decltype (outerUp)::delay (halfBands::outer) / 2.0
               + 2.0 * decltype (innerUp)::delay (halfBands::inner) / 4.0 - 0.5 - 0.25;
    }

private:
    [[gnu::always_inline]] static V limited (V x) noexcept
    {
        x = x < -driveInputLimit ? -driveInputLimit : x;
        return x > driveInputLimit ? driveInputLimit : x;
    }

    [[gnu::always_inline]] static V shape (V u, const DriveCoefficients& c) noexcept
    {
        return driveCurve (u + c.bias, c.hardness) - c.atBias;
    }

    // The curve over a whole span's oversampled points, which depend on nothing but themselves:
    // scalars four at a time.
    [[gnu::always_inline]] static void shapeAll (V* u, int count, const DriveCoefficients& c) noexcept
    {
        if constexpr (sizeof (V) == sizeof (float))
        {
            for (int k = 0; k < count; k += 4)
                store (u + k, DriveState<Float4>::shape (load<Float4> (u + k), c));
        }
        else
        {
            for (int k = 0; k < count; ++k)
                u[k] = shape (u[k], c);
        }
    }

};

// The stage for two channels in lanes 0 and 1 of a Float4 (lanes 2 and 3 ignored and given back
// as zeros), with exactly the samples of DriveState<float> on each channel, in half the steps:
// each half-band runs its two branches side by side in the four lanes, lanes 0 and 1 the even
// branch of each channel, lanes 2 and 3 the odd one, and the curve takes four points at once.
class DrivePair
{
public:
    static constexpr int maxSpan = DriveState<float>::maxSpan;

    // One pair of samples.
    [[gnu::always_inline]] Float4 process (Float4 x, const DriveCoefficients& c) noexcept
    {
        const Float4 twice = outerUp.process (both (limited (x)), outerPairs);
        const Float4 a = shape (innerUp.process (both (twice), innerPairs), c);
        const Float4 b = shape (innerUp.process (both (swapped (twice)), innerPairs), c);
        const Float4 earlier = down (innerDown, a, innerPairs);
        const Float4 later = down (innerDown, b, innerPairs);
        return finish (down (outerDown, __builtin_shufflevector (earlier, later, 0, 1, 4, 5), outerPairs), c);
    }

    // A span of pairs, left and right side by side sample after sample, in place: the samples
    // `process` gives, filter by filter over the span (see DriveState::processSpan).
    [[gnu::always_inline]] void processPairs (float* pairs, int length, const DriveCoefficients& c) noexcept
    {
        Float4 twice[maxSpan], four[2 * maxSpan];
        {
            auto filter = outerUp;
            for (int k = 0; k < length; ++k)
                twice[k] = filter.process (both (limited (loadPair (pairs + 2 * k))), outerPairs);
            outerUp = filter;
        }
        {
            auto filter = innerUp;
            for (int k = 0; k < length; ++k)
            {
                four[2 * k] = filter.process (both (twice[k]), innerPairs);
                four[2 * k + 1] = filter.process (both (swapped (twice[k])), innerPairs);
            }
            innerUp = filter;
        }
        for (int k = 0; k < 2 * length; ++k)
            four[k] = shape (four[k], c);
        {
            auto filter = innerDown;
            for (int k = 0; k < length; ++k)
            {
                const Float4 earlier = down (filter, four[2 * k], innerPairs);
                const Float4 later = down (filter, four[2 * k + 1], innerPairs);
                twice[k] = __builtin_shufflevector (earlier, later, 0, 1, 4, 5);
            }
            innerDown = filter;
        }
        {
            auto filter = outerDown;
            auto blocker = dcBlocker;
            for (int k = 0; k < length; ++k)
            {
                const Float4 y = c.restore * down (filter, twice[k], outerPairs);
                store (pairs + 2 * k, __builtin_shufflevector (blocker.process (y, c), y, 0, 1));
            }
            outerDown = filter;
            dcBlocker = blocker;
        }
    }

    void reset() noexcept { *this = DrivePair {}; }

    // One channel back to rest, the other as it is.
    void rest (int channel) noexcept
    {
        forEachValue ([channel] (Float4& v) {
            v[channel] = 0.0f;
            v[channel + 2] = 0.0f;
        });
    }

    static constexpr double latencySamples() noexcept { return DriveState<float>::latencySamples(); }

private:
    // Both branches' coefficients of each section: the even one's in lanes 0 and 1, the odd one's in 2 and 3.
    template <std::size_t n>
    static std::array<Float4, n / 2> branchesSideBySide (const std::array<float, n>& c) noexcept
    {
        static_assert (n % 2 == 0);
        std::array<Float4, n / 2> lanes;
        for (std::size_t i = 0; i < n / 2; ++i)
            lanes[i] = Float4 { c[2 * i], c[2 * i], c[2 * i + 1], c[2 * i + 1] };
        return lanes;
    }
    static inline const std::array<Float4, halfBands::outer.size() / 2> outerPairs = branchesSideBySide (halfBands::outer);
    static inline const std::array<Float4, halfBands::inner.size() / 2> innerPairs = branchesSideBySide (halfBands::inner);

    template <std::size_t sections>
    struct Branches
    {
        std::array<Float4, sections> lastIn {}, lastOut {};

        [[gnu::always_inline]] Float4 process (Float4 x, const std::array<Float4, sections>& a) noexcept
        {
            for (std::size_t i = 0; i < sections; ++i)
            {
                const Float4 y = a[i] * (x - lastOut[i]) + lastIn[i];
                lastIn[i] = x;
                lastOut[i] = y;
                x = y;
            }
            return x;
        }
    };
    using Outer = Branches<halfBands::outer.size() / 2>;
    using Inner = Branches<halfBands::inner.size() / 2>;

    // Both channels' samples in both halves, for the two branches.
    [[gnu::always_inline]] static Float4 both (Float4 x) noexcept { return __builtin_shufflevector (x, x, 0, 1, 0, 1); }
    [[gnu::always_inline]] static Float4 swapped (Float4 x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1); }

    [[gnu::always_inline]] static Float4 limited (Float4 x) noexcept
    {
        x = x < -driveInputLimit ? -driveInputLimit : x;
        return x > driveInputLimit ? driveInputLimit : x;
    }

    [[gnu::always_inline]] static Float4 shape (Float4 u, const DriveCoefficients& c) noexcept
    {
        return driveCurve (u + c.bias, c.hardness) - c.atBias;
    }

    // Two samples of each channel at the faster rate, the earlier in lanes 0 and 1, to one at the
    // slower rate in lanes 0 and 1: the later through the even branch, the earlier through the odd.
    template <std::size_t sections>
    [[gnu::always_inline]] static Float4 down (Branches<sections>& filter, Float4 pair,
                                               const std::array<Float4, sections>& a) noexcept
    {
        const Float4 branches = filter.process (swapped (pair), a);
        return 0.5f * (branches + swapped (branches));
    }

    [[gnu::always_inline]] Float4 finish (Float4 y, const DriveCoefficients& c) noexcept
    {
        return __builtin_shufflevector (dcBlocker.process (c.restore * y, c), Float4 {}, 0, 1, 4, 5);
    }

    [[gnu::always_inline]] static Float4 loadPair (const float* pairs) noexcept
    {
        typedef float Float2 __attribute__ ((vector_size (8)));
        return __builtin_shufflevector (load<Float2> (pairs), Float2 {}, 0, 1, 2, 3);
    }

    template <typename Visit>
    void forEachValue (Visit visit) noexcept
    {
        for (auto* filter : { &outerUp, &outerDown })
            for (std::size_t i = 0; i < filter->lastIn.size(); ++i)
            {
                visit (filter->lastIn[i]);
                visit (filter->lastOut[i]);
            }
        for (auto* filter : { &innerUp, &innerDown })
            for (std::size_t i = 0; i < filter->lastIn.size(); ++i)
            {
                visit (filter->lastIn[i]);
                visit (filter->lastOut[i]);
            }
        visit (dcBlocker.in);
        visit (dcBlocker.out);
    }

    Outer outerUp, outerDown;
    Inner innerUp, innerDown;
    DriveState<Float4>::DcBlocker dcBlocker;
};
} // namespace family::dsp
