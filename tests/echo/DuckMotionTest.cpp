// The ducker and tape motion as a musician hears them, through the whole processor, and against
// the plain model of the echo through sleep and wake.
#include "ParameterIds.h"
#include "echo/ReferenceEcho.h"
#include "support/Levels.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace testing_support;

namespace
{
constexpr double rate = 48000.0;

// A free-time echo heard alone (full mix), with the controls at their targets.
std::unique_ptr<EchoAudioProcessor> echoAlone (float timeMs, float feedback, float duck, float motion)
{
    auto p = makeProcessor (rate, 2);
    setParameter (*p, ids::sync, 0.0f);
    setParameter (*p, ids::time, timeMs);
    setParameter (*p, ids::feedback, feedback);
    setParameter (*p, ids::mix, 100.0f);
    setParameter (*p, ids::duck, duck);
    setParameter (*p, ids::motion, motion);
    auto warmUp = silence (2, (int) (0.25 * rate));
    render (*p, warmUp);
    return p;
}

// A sine on both channels, its peak at `dbfs`, from `from` to `to` seconds of a signal `seconds` long.
Signal sineBurst (float hz, float dbfs, double from, double to, double seconds)
{
    auto x = silence (2, (int) (seconds * rate));
    const float peak = std::pow (10.0f, dbfs / 20.0f);
    for (auto& channel : x)
        for (int i = (int) (from * rate); i < (int) (to * rate); ++i)
            channel[(size_t) i] = peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}

Signal rendered (EchoAudioProcessor& p, Signal x, int block = 512)
{
    render (p, x, block);
    return x;
}

// The largest step between neighbouring samples of either channel.
float largestStep (const Signal& x)
{
    float most = 0.0f;
    for (const auto& channel : x)
        for (size_t i = 1; i < channel.size(); ++i)
            most = std::max (most, std::abs (channel[i] - channel[i - 1]));
    return most;
}

struct DuckCase
{
    float amount;
    double dipAtLeastDb, dipAtMostDb; // while a steady sound at -12 dBFS plays
    double stillDippedDb;             // at least this much 20 to 40 ms after it stops: a release, not a switch
};

class Ducking : public ::testing::TestWithParam<DuckCase>
{};
} // namespace

// The echo dips while the sound plays, by as much as the amount says, and is back within 1 dB of
// the unducked echo 300 ms after the sound stops, while the loop has kept building underneath.
TEST_P (Ducking, DipsWhileTheSoundPlaysAndRecoversWithinThreeHundredMilliseconds)
{
    const auto c = GetParam();
    const double stop = 1.5;
    const auto input = sineBurst (440.0f, -12.0f, 0.0, stop, 2.5);
    auto plain = echoAlone (120.0f, 50.0f, 0.0f, 0.0f);
    auto ducked = echoAlone (120.0f, 50.0f, c.amount, 0.0f);
    const auto open = rendered (*plain, input), dipped = rendered (*ducked, input);

    const auto dipOver = [&] (double from, double to) { return levelDb (open, from, to) - levelDb (dipped, from, to); };
    const double playing = dipOver (1.0, stop);
    EXPECT_GE (playing, c.dipAtLeastDb);
    EXPECT_LE (playing, c.dipAtMostDb);
    EXPECT_GE (dipOver (stop + 0.02, stop + 0.04), c.stillDippedDb);
    EXPECT_LE (std::abs (dipOver (stop + 0.30, stop + 0.35)), 1.0);
    EXPECT_LE (std::abs (dipOver (stop + 0.6, 2.5)), 0.1);
    // The echo itself carried on: what comes back after the sound is the unducked echo's.
    EXPECT_GT (levelDb (open, stop + 0.30, stop + 0.35), -40.0);
}

INSTANTIATE_TEST_SUITE_P (Amounts, Ducking,
                          ::testing::Values (DuckCase { 100.0f, 20.0, 40.0, 6.0 }, DuckCase { 50.0f, 10.0, 17.0, 3.0 },
                                             DuckCase { 25.0f, 4.0, 9.0, 1.0 }));

// Neither a jump of the amount nor sound that starts and stops at once steps the echo: no sample
// moves further from its neighbour than twice the most the unducked echo's own waveform moves.
TEST (Ducking, NeitherTheAmountNorTheSoundStepsTheEcho)
{
    auto input = sineBurst (440.0f, -12.0f, 0.0, 0.8, 2.4);
    const auto later = sineBurst (440.0f, -6.0f, 1.3, 2.0, 2.4);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            input[ch][i] += later[ch][i];

    auto plain = echoAlone (120.0f, 60.0f, 0.0f, 0.0f);
    const auto open = rendered (*plain, input);

    auto p = echoAlone (120.0f, 60.0f, 0.0f, 0.0f);
    Signal out = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < (int) out[0].size(); start += 256)
    {
        // The amount jumps while the sound plays and again in a gap and within the second sound.
        if (start == (int) (0.4 * rate) / 256 * 256)
            setParameter (*p, ids::duck, 100.0f);
        if (start == (int) (1.1 * rate) / 256 * 256)
            setParameter (*p, ids::duck, 30.0f);
        if (start == (int) (1.6 * rate) / 256 * 256)
            setParameter (*p, ids::duck, 90.0f);
        float* pointers[] = { out[0].data() + start, out[1].data() + start };
        juce::AudioBuffer<float> buffer (pointers, 2, std::min (256, (int) out[0].size() - start));
        p->processBlock (buffer, midi);
    }
    EXPECT_LE (largestStep (out), 2.0f * largestStep (open));
    EXPECT_GT (levelDb (open, 0.6, 0.8) - levelDb (out, 0.6, 0.8), 20.0); // it did duck
}

namespace
{
// The pitch of a sine, in cents from `hz`, period by period: the times of its upward zero
// crossings, read between samples.
std::vector<std::pair<double, double>> centsOverTime (const std::vector<float>& x, double hz, double from)
{
    std::vector<std::pair<double, double>> cents;
    double last = -1.0;
    for (size_t i = (size_t) (from * rate); i + 1 < x.size(); ++i)
        if (x[i] <= 0.0f && x[i + 1] > 0.0f)
        {
            const double crossing = (double) i + (double) x[i] / (double) (x[i] - x[i + 1]);
            if (last >= 0.0)
                cents.emplace_back (crossing / rate, 1200.0 * std::log2 (rate / (crossing - last) / hz));
            last = crossing;
        }
    return cents;
}

double widest (const std::vector<std::pair<double, double>>& cents)
{
    double most = 0.0;
    for (const auto& [time, value] : cents)
        most = std::max (most, std::abs (value));
    return most;
}

struct MotionCase
{
    float amount;
    double centsAtLeast, centsAtMost;
};

class Wandering : public ::testing::TestWithParam<MotionCase>
{};
} // namespace

// A sine through a short single echo: the repeat's pitch wavers by about 15 cents at 100 %, by
// about half that at 50 %, not at all when off, and the two sides do not waver in step.
TEST_P (Wandering, BendsTheRepeatsPitchOutOfStepOnTheTwoSides)
{
    const auto c = GetParam();
    auto p = echoAlone (50.0f, 0.0f, 0.0f, c.amount);
    const auto out = rendered (*p, sineBurst (1000.0f, -6.0f, 0.0, 5.0, 5.0));
    const auto left = centsOverTime (out[0], 1000.0, 0.4), right = centsOverTime (out[1], 1000.0, 0.4);
    ASSERT_GT (left.size(), 4000u);
    ASSERT_GT (right.size(), 4000u);
    for (const auto* side : { &left, &right })
    {
        EXPECT_GE (widest (*side), c.centsAtLeast);
        EXPECT_LE (widest (*side), c.centsAtMost);
    }
    double apart = 0.0;
    // The sides' periods, paired in order, lie at most a few periods apart in time.
    for (size_t i = 0; i < std::min (left.size(), right.size()); ++i)
        apart = std::max (apart, std::abs (left[i].second - right[i].second));
    EXPECT_GE (apart, c.centsAtLeast / 2.0);
    EXPECT_LE (apart, 2.0 * c.centsAtMost);
}

INSTANTIATE_TEST_SUITE_P (Amounts, Wandering,
                          ::testing::Values (MotionCase { 100.0f, 10.0, 20.0 }, MotionCase { 50.0f, 5.0, 10.0 },
                                             MotionCase { 0.0f, 0.0, 0.001 }));

// The same input and settings render the same output: again after a new preparation, and in
// other block lengths.
TEST (DuckAndMotion, RenderTheSameEveryTime)
{
    juce::Random random (5);
    Signal input = silence (2, (int) (3.0 * rate));
    for (auto& channel : input)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = (i / 24000) % 2 == 0 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f;

    const auto renderWith = [&] (EchoAudioProcessor& p, int block)
    {
        setParameter (p, ids::feedback, 70.0f);
        setParameter (p, ids::stereo, 1.0f);
        setParameter (p, ids::duck, 60.0f);
        setParameter (p, ids::motion, 80.0f);
        p.prepareToPlay (rate, block);
        return rendered (p, input, block);
    };
    auto p = makeProcessor();
    const auto first = renderWith (*p, 512);
    EXPECT_EQ (renderWith (*p, 512), first);
    auto other = makeProcessor();
    EXPECT_EQ (renderWith (*other, 256), first);
    EXPECT_NE (first, input);
}

namespace
{
struct SleepCase
{
    float duck, motion;
};

class SleepWith : public ::testing::TestWithParam<SleepCase>
{};
} // namespace

// With the ducker or the motion on, the loop still falls asleep once the silence has settled,
// wakes on sound, and every sample asleep or awake is what the plain model computes.
TEST_P (SleepWith, SleepsInSilenceAndMatchesThePlainModel)
{
    const auto c = GetParam();
    auto p = makeProcessor (rate, 2);
    reference::Echo model;
    model.prepare (rate);
    setParameter (*p, ids::sync, 0.0f);
    setParameter (*p, ids::time, 30.0f);
    setParameter (*p, ids::duck, c.duck);
    setParameter (*p, ids::motion, c.motion);

    juce::Random random (3);
    const struct
    {
        double seconds;
        bool sound;
    } script[] = { { 0.5, true }, { 4.0, false }, { 0.3, true }, { 4.0, false } };
    int mismatches = 0;
    std::vector<int> asleep;
    for (const auto& stretch : script)
    {
        int slept = 0;
        for (int start = 0; start < (int) (stretch.seconds * rate); start += 300)
        {
            const int n = 300;
            juce::AudioBuffer<float> actual (2, n);
            actual.clear();
            for (int ch = 0; ch < 2 && stretch.sound; ++ch)
                for (int i = 0; i < n; ++i)
                    actual.setSample (ch, i, 0.6f * (random.nextFloat() - 0.5f));
            juce::AudioBuffer<float> expected (actual);
            juce::MidiBuffer midi;
            p->processMain (actual, midi);
            reference::RawControls controls;
            for (const auto& parameter : params::table)
                controls[parameter.id] = rawValue (*p, parameter.id);
            {
                const juce::ScopedNoDenormals noDenormals;
                model.processBlock (controls, 0.0, expected.getWritePointer (0), expected.getWritePointer (1), n);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)) <= reference::mixTolerance)
                        && mismatches++ < 5)
                        ADD_FAILURE() << "channel " << ch << ", sample " << start + i << ": "
                                      << actual.getSample (ch, i) << " against " << expected.getSample (ch, i);
            slept += p->loop.slept() ? 1 : 0;
        }
        asleep.push_back (slept);
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (asleep[0], 0);
    EXPECT_GT (asleep[1], 0);
    EXPECT_EQ (asleep[2], 0);
    EXPECT_GT (asleep[3], 0);
}

INSTANTIATE_TEST_SUITE_P (Controls, SleepWith,
                          ::testing::Values (SleepCase { 100.0f, 0.0f }, SleepCase { 40.0f, 0.0f },
                                             SleepCase { 0.0f, 100.0f }, SleepCase { 70.0f, 60.0f }));
