#include "ParameterIds.h"
#include "echo/Loop.h"
#include "family/dsp/EqualPower.h"
#include "family/dsp/SoftLimit.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace testing_support;

namespace
{
constexpr double rate = 48000.0;
constexpr int delay100ms = 4800;
constexpr float loopGainAtHalf = 0.5f * 0.95f; // feedback 50 %

// Free time, full wet mix, and long enough of silence for every control to reach its target.
void setUpEcho (EchoAudioProcessor& p, float timeMs, float feedback, float mode)
{
    setParameter (p, ids::sync, 0.0f);
    setParameter (p, ids::time, timeMs);
    setParameter (p, ids::feedback, feedback);
    setParameter (p, ids::mix, 100.0f);
    setParameter (p, ids::stereo, mode);
    auto warmUp = silence (p.getMainBusNumInputChannels(), (int) (0.25 * rate));
    render (p, warmUp);
}

// The area of a repeat around sample t: the loop's tone stage smears a click over a few
// samples but keeps its sum.
float areaAround (const std::vector<float>& x, int t)
{
    float sum = 0.0f;
    for (int i = t - 2; i < t + 8; ++i)
        sum += x[(size_t) i];
    return sum;
}

bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }
} // namespace

TEST (SoftLimiter, KeepsSmallValuesAndBendsLargeOnesBelowFullScale)
{
    const struct
    {
        float in, out;
    } cases[] = {
        { 0.4f, 0.4f },
        { -0.5f, -0.5f },
        { 0.0f, 0.0f },
        { 1.0f, 0.5f + 0.5f * std::tanh (1.0f) }, // 0.8808
        { 0.75f, 0.5f + 0.5f * std::tanh (0.5f) },
        { 2.0f, 0.5f + 0.5f * std::tanh (3.0f) }, // 0.9975
        { -2.0f, -(0.5f + 0.5f * std::tanh (3.0f)) },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (family::dsp::softLimit (c.in), c.out) << "input " << c.in;
    EXPECT_NEAR (family::dsp::softLimit (1.0f), 0.8808f, 1e-4f);
    EXPECT_LT (family::dsp::softLimit (3.0f), 1.0f);
}

struct Repeat
{
    int channel;
    float timeMultiple; // of the set delay time
    float level;        // area relative to the click
};

struct RepeatCase
{
    const char* name;
    int channels;
    float mode;
    float clickLeft, clickRight;
    std::vector<Repeat> repeats;
};

class Repeats : public ::testing::TestWithParam<RepeatCase>
{};

TEST_P (Repeats, LandAtMultiplesOfTheTimeWithTheLoopGain)
{
    const auto& c = GetParam();
    auto p = makeProcessor (rate, c.channels);
    setUpEcho (*p, 100.0f, 50.0f, c.mode);

    auto signal = silence (c.channels, (int) (0.5 * rate));
    // Small enough that no repeat reaches the limiter.
    const float click = 0.25f;
    signal[0][0] = click * c.clickLeft;
    if (c.channels == 2)
        signal[1][0] = click * c.clickRight;
    render (*p, signal);

    // Each pass through the loop also loses a little in the tone stage (its 20 Hz high-pass
    // and 16 kHz low-passes), at most 5 % of a click's area per pass.
    int passes = 0;
    for (const auto& r : c.repeats)
    {
        ++passes;
        const int t = (int) std::lround (r.timeMultiple * delay100ms);
        const float expected = click * r.level;
        const float area = areaAround (signal[(size_t) r.channel], t);
        EXPECT_LE (area, expected * 1.005f) << "channel " << r.channel << " at " << r.timeMultiple << " T";
        EXPECT_GE (area, expected * std::pow (0.95f, (float) passes))
            << "channel " << r.channel << " at " << r.timeMultiple << " T";
        if (c.channels == 2)
        {
            EXPECT_NEAR (areaAround (signal[(size_t) (1 - r.channel)], t), 0.0f, 1e-4f)
                << "other channel at " << r.timeMultiple << " T";
        }
    }
    // Nothing sounds before the first repeat.
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 10; i < (int) (0.7 * delay100ms); ++i)
            ASSERT_NEAR (signal[(size_t) ch][(size_t) i], 0.0f, 1e-6f) << "channel " << ch << " sample " << i;
}

static const float g = loopGainAtHalf;

// One row a case, the products as products:
// clang-format off
INSTANTIATE_TEST_SUITE_P (
    EveryStereoMode, Repeats,
    ::testing::Values (
        RepeatCase { "Stereo", 2, 0, 1.0f, 0.0f, { { 0, 1, 1.0f }, { 0, 2, g }, { 0, 3, g * g } } },
        RepeatCase { "StereoRight", 2, 0, 0.0f, 1.0f, { { 1, 1, 1.0f }, { 1, 2, g }, { 1, 3, g * g } } },
        RepeatCase { "PingPongFromLeft", 2, 1, 1.0f, 0.0f, { { 0, 1, 0.5f }, { 1, 2, 0.5f * g }, { 0, 3, 0.5f * g * g } } },
        RepeatCase { "PingPongFromRight", 2, 1, 0.0f, 1.0f, { { 0, 1, 0.5f }, { 1, 2, 0.5f * g }, { 0, 3, 0.5f * g * g } } },
        RepeatCase { "CrossFromLeft", 2, 3, 1.0f, 0.0f, { { 0, 1, 1.0f }, { 1, 2, g }, { 0, 3, g * g } } },
        RepeatCase { "CrossFromRight", 2, 3, 0.0f, 1.0f, { { 1, 1, 1.0f }, { 0, 2, g }, { 1, 3, g * g } } },
        RepeatCase { "WideLeft", 2, 2, 1.0f, 0.0f, { { 0, 0.75f, 1.0f }, { 0, 1.5f, g }, { 0, 2.25f, g * g } } },
        RepeatCase { "WideRight", 2, 2, 0.0f, 1.0f, { { 1, 1, 1.0f }, { 1, 2, g }, { 1, 3, g * g } } },
        RepeatCase { "Mono", 1, 0, 1.0f, 0.0f, { { 0, 1, 1.0f }, { 0, 2, g }, { 0, 3, g * g } } },
        RepeatCase { "MonoWide", 1, 2, 1.0f, 0.0f, { { 0, 0.75f, 1.0f }, { 0, 1.5f, g }, { 0, 2.25f, g * g } } }),
    // clang-format on
    [] (const auto& test) { return std::string (test.param.name); });

struct SyncCase
{
    const char* name;
    std::optional<double> hostBpm;
    int note;
    float seconds;
    float shownBpm;
    bool fromHost;
};

class SyncedTime : public ::testing::TestWithParam<SyncCase>
{};

TEST_P (SyncedTime, FollowsTheHostTempoThroughTheNoteTable)
{
    const auto& c = GetParam();
    auto p = makeProcessor();
    TempoPlayHead head (c.hostBpm);
    p->setPlayHead (&head);
    setParameter (*p, ids::sync, 1.0f);
    setParameter (*p, ids::note, (float) c.note);

    auto block = silence (2, 64);
    render (*p, block);

    EXPECT_NEAR (p->currentDelaySeconds.load(), c.seconds, 1e-6f);
    EXPECT_FLOAT_EQ (p->currentBpm.load(), c.shownBpm);
    EXPECT_EQ (p->hostGivesTempo.load(), c.fromHost);
}

INSTANTIATE_TEST_SUITE_P (NotesAndTempos, SyncedTime,
                          ::testing::Values (SyncCase { "Quarter120", 120.0, 8, 0.5f, 120.0f, true },
                                             SyncCase { "DottedEighth120", 120.0, 6, 0.375f, 120.0f, true },
                                             SyncCase { "SixteenthTriplet90", 90.0, 1, 0.11111111f, 90.0f, true },
                                             SyncCase { "BarAt30IsHalved", 30.0, 13, 4.0f, 30.0f, true },
                                             SyncCase { "BarAt10PlaysAsAt20", 10.0, 13, 6.0f, 10.0f, true },
                                             SyncCase { "ThirtySecondAt500PlaysAsAt400", 500.0, 0, 0.01875f, 500.0f,
                                                        true },
                                             SyncCase { "NoTempoMeans120", std::nullopt, 8, 0.5f, 120.0f, false },
                                             SyncCase { "TempoOfOneIsNoTempo", 1.0, 8, 0.5f, 120.0f, false }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (FreeTime, IsTheTimeParameterInSeconds)
{
    auto p = makeProcessor();
    setParameter (*p, ids::sync, 0.0f);
    for (const float ms : { 350.0f, 1.0f, 2000.0f })
    {
        setParameter (*p, ids::time, ms);
        auto block = silence (2, 32);
        render (*p, block);
        EXPECT_FLOAT_EQ (p->currentDelaySeconds.load(), ms * 0.001f);
    }
}

struct FilterCase
{
    double rate;
    float highpass, lowpass;
    bool highPassOn, lowPassOn;
};

class LoopFilters : public ::testing::TestWithParam<FilterCase>
{};

TEST_P (LoopFilters, EnterThePathOnlyInsideTheirThresholds)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.rate);
    setParameter (*p, ids::highpass, c.highpass);
    setParameter (*p, ids::lowpass, c.lowpass);
    auto settle = silence (2, (int) (0.1 * c.rate));
    render (*p, settle);

    EXPECT_EQ (p->loop.getCoefficients().highPassOn, c.highPassOn);
    EXPECT_EQ (p->loop.getCoefficients().lowPassOn, c.lowPassOn);
}

INSTANTIATE_TEST_SUITE_P (Rates, LoopFilters,
                          ::testing::Values (FilterCase { 48000.0, 20.0f, 20000.0f, false, false },
                                             FilterCase { 48000.0, 21.0f, 19000.0f, true, false },
                                             FilterCase { 48000.0, 20.0f, 18999.0f, false, true },
                                             FilterCase { 44100.0, 20.0f, 20000.0f, false, false },
                                             FilterCase { 44100.0, 2000.0f, 500.0f, true, true },
                                             FilterCase { 32000.0, 20.0f, 20000.0f, false, true }));

TEST (TimeChange, GlidesOverAFifthOfASecondWithoutAClick)
{
    auto p = makeProcessor();
    setUpEcho (*p, 300.0f, 0.0f, 0.0f);

    // A steady sine fills the line, then the time doubles.
    const float amplitude = 0.5f;
    const float step = 2.0f * juce::MathConstants<float>::pi * 440.0f / (float) rate;
    const int length = (int) (0.6 * rate);
    auto signal = silence (2, length);
    for (int i = 0; i < length; ++i)
        signal[0][(size_t) i] = signal[1][(size_t) i] = amplitude * std::sin (step * (float) i);
    auto fill = signal;
    render (*p, fill);

    setParameter (*p, ids::time, 600.0f);
    auto during = signal;
    render (*p, during, 48); // 48 samples: 1 ms per block, so the glide can be followed
    EXPECT_FLOAT_EQ (p->loop.getDelaySamples(), 0.6f * (float) rate);

    float largestStep = 0.0f;
    for (int i = 1; i < (int) (0.2 * rate); ++i)
        largestStep = std::max (largestStep, std::abs (during[0][(size_t) i] - during[0][(size_t) (i - 1)]));
    // The sine's own largest step is amplitude x step; the glide reverses the read direction
    // but keeps the pitch's size, so a jump well above that would be a click.
    EXPECT_LT (largestStep, 2.0f * amplitude * step);
    EXPECT_GT (largestStep, 0.5f * amplitude * step);
}

TEST (TimeChange, ReadPointTravelsForOneHundredFiftyMilliseconds)
{
    auto p = makeProcessor();
    setUpEcho (*p, 300.0f, 0.0f, 0.0f);
    setParameter (*p, ids::time, 600.0f);

    auto half = silence (2, (int) (0.075 * rate));
    render (*p, half);
    EXPECT_NEAR (p->loop.getDelaySamples(), 0.45f * (float) rate, 2.0f);

    auto rest = silence (2, (int) (0.075 * rate));
    render (*p, rest);
    EXPECT_FLOAT_EQ (p->loop.getDelaySamples(), 0.6f * (float) rate);
}

TEST (Preparation, EmptiesTheLinesAndCutsTheTail)
{
    auto p = makeProcessor();
    setUpEcho (*p, 100.0f, 90.0f, 0.0f);
    auto noise = silence (2, 9600);
    juce::Random random (7);
    for (auto& ch : noise)
        for (auto& x : ch)
            x = random.nextFloat() - 0.5f;
    render (*p, noise);

    p->prepareToPlay (44100.0, 512);
    for (int line = 0; line < 2; ++line)
    {
        const auto& l = p->engine.line (line);
        EXPECT_EQ ((int) l.size(), (int) std::ceil (44100.0 * 6.0) + 8);
        EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float x) { return x == 0.0f; }));
    }
    auto after = silence (2, 44100);
    render (*p, after);
    for (const auto& ch : after)
        EXPECT_TRUE (std::all_of (ch.begin(), ch.end(), [] (float x) { return x == 0.0f; }));
}

// Controls set before the preparation, as when a render starts: the first click is repeated at the
// set time, not somewhere along a glide towards it.
TEST (Preparation, TheFirstEchoOfARenderComesAtTheSetTime)
{
    for (const double preparedRate : { 48000.0, 44100.0 })
    {
        auto p = makeProcessor (rate);
        setParameter (*p, ids::sync, 0.0f);
        setParameter (*p, ids::time, 50.0f);
        setParameter (*p, ids::feedback, 0.0f);
        setParameter (*p, ids::mix, 100.0f);
        p->prepareToPlay (preparedRate, 512);

        const int fiftyMs = (int) std::lround (0.05 * preparedRate);
        auto click = silence (2, 3 * fiftyMs);
        click[0][0] = click[1][0] = 0.4f; // below the limiter's knee; the tone stage takes a few per cent
        render (*p, click);
        for (const auto& channel : click)
        {
            const auto loudest = std::max_element (channel.begin(), channel.end(),
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_NEAR ((int) (loudest - channel.begin()), fiftyMs, 1) << preparedRate << " Hz";
            EXPECT_NEAR (areaAround (channel, fiftyMs), 0.4f, 0.02f) << preparedRate << " Hz";
        }
    }
}

TEST (ChannellessBlock, LeavesEverythingUntouched)
{
    auto p = makeProcessor();
    setParameter (*p, ids::sync, 0.0f);
    setParameter (*p, ids::time, 777.0f);
    const int writePos = p->engine.getWritePos();

    juce::AudioBuffer<float> empty (0, 256);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    EXPECT_EQ (p->engine.getWritePos(), writePos);
    EXPECT_TRUE (std::isnan (p->currentDelaySeconds.load())); // nothing published
}

TEST (LongTail, AtFullFeedbackLeavesNoSubnormalNumbers)
{
    auto p = makeProcessor();
    setUpEcho (*p, 50.0f, 100.0f, 1.0f);
    setParameter (*p, ids::highpass, 200.0f);
    setParameter (*p, ids::lowpass, 3000.0f);

    auto click = silence (2, (int) rate);
    click[0][0] = click[1][0] = 1.0f;
    render (*p, click);
    for (int second = 0; second < 60; ++second)
    {
        auto tail = silence (2, (int) rate);
        render (*p, tail);
    }

    for (int line = 0; line < 2; ++line)
    {
        const auto& l = p->engine.line (line);
        EXPECT_EQ (std::count_if (l.begin(), l.end(), isSubnormal), 0);
        const auto& c = p->loop.getChains();
        for (float s : { c.tone.low1[line], c.tone.low2[line], c.tone.highIn[line], c.tone.highOut[line],
                         c.highPass.s1[line], c.highPass.s2[line], c.lowPass.s1[line], c.lowPass.s2[line] })
            EXPECT_FALSE (isSubnormal (s));
    }
}

TEST (Engine, ReadsPassThroughTheWrittenSamplesAndAgreeAcrossPaths)
{
    echo::Engine engine;
    engine.prepare (8000.0);
    for (int i = 0; i < 100; ++i)
        engine.write ((float) i, (float) (1000 + i));

    // D samples back from the next slot is what was written D samples ago.
    EXPECT_EQ (engine.read (0, 1.0f), 99.0f);
    EXPECT_EQ (engine.read (1, 10.0f), 1090.0f);
    EXPECT_FLOAT_EQ (engine.read (0, 10.5f), 89.5f); // a straight line stays straight

    // Sample k of a read-ahead reads from k slots further on, as read() will after k writes.
    const float delays[6] = { 20.0f, 20.5f, 21.0f, 21.25f, 40.0f, 41.0f };
    float ahead[6];
    engine.readAhead (0, delays, ahead, 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (ahead[k], engine.read (0, delays[k] - (float) k)) << k;
}

// Just past the start of the line, every read straddles its end: each must interpolate the
// samples there exactly as it does inside the line.
TEST (Engine, ReadsAcrossTheEndOfTheLineAsWithin)
{
    echo::Engine engine;
    engine.prepare (8000.0);
    const int size = engine.getSize();
    std::vector<float> slots ((std::size_t) size);
    for (int i = 0; i < size + 4; ++i)
    {
        const float value = std::sin (0.37f * (float) i) + 0.001f * (float) (i % 1000);
        engine.write (value, -value);
        slots[(std::size_t) (i % size)] = value;
    }
    ASSERT_EQ (engine.getWritePos(), 4);

    // The value `delay` samples before `slot`, from the slots themselves.
    const auto expected = [&] (int slot, float delay)
    {
        float pos = (float) slot - delay;
        while (pos < 0.0f)
            pos += (float) size;
        const int i = (int) pos;
        const auto at = [&] (int index) { return slots[(std::size_t) ((index + size) % size)]; };
        return family::dsp::hermite (at (i - 1), at (i), at (i + 1), at (i + 2), pos - (float) i);
    };

    // (4.001 samples back from slot 4 lies just below zero, which rounds up to the line's length
    // when wrapped.)
    for (float delay : { 0.5f, 1.0f, 2.25f, 3.5f, 4.001f, 4.75f, 5.0f, 9.5f, 23.25f })
    {
        EXPECT_EQ (engine.read (0, delay), expected (4, delay)) << delay;
        EXPECT_EQ (engine.read (1, delay), -expected (4, delay)) << delay;
    }

    // Ahead, in whole groups and the rest, and eight at one delay from a slot past the end.
    std::array<float, 13> delays, ahead;
    for (int k = 0; k < 13; ++k)
        delays[(std::size_t) k] = 15.0f + 0.3f * (float) k;
    engine.readAhead (0, delays.data(), ahead.data(), 13);
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ (ahead[(std::size_t) k], expected (4 + k, delays[(std::size_t) k])) << k;

    // (The second group's first sample reads the line's last one and the two past its end; the
    // third's rounds up to the line's length.)
    for (const auto& [slot, delay] : { std::pair { size + 2, 9.5f }, std::pair { 4, 4.75f }, std::pair { 4, 4.001f } })
    {
        std::array<float, 8> eight;
        engine.readEight (0, slot, delay, eight.data());
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (eight[(std::size_t) k], expected (slot % size + k, delay)) << slot << " " << k;
    }
}

// A block's reads at one steady delay take a shortcut where their positions provably lie one
// apart: wherever it is taken it must give what the lane-by-lane read gives, bit for bit, and it
// must not be taken where positions cross a power of two (the step of a float changes there) or
// wrap around the line's start, nor for slots past the line's end.
TEST (Engine, BlockReadsAtOneDelayAgreeWithTheLaneByLaneRead)
{
    echo::Engine engine;
    engine.prepare (48000.0);
    const int size = engine.getSize();
    for (int i = 0; i < size + 20; ++i)
    {
        const float value = std::sin (0.0137f * (float) i) + 0.3f * std::sin (2.9f * (float) i);
        engine.write (value, 0.5f - value);
    }
    const auto moveTo = [&] (int slot) { engine.skipSilence (((slot - engine.getWritePos()) % size + size) % size); };
    const auto bits = [] (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };

    int taken = 0, declined = 0;
    for (const float fraction : { 0.0f, 0.5f, 0.25f, 0.1f, 1.0f / 3.0f, 0.9999f, 0.001f, 0.5000001f })
        for (const float whole : { 100.0f, 4095.0f, 65000.0f, (float) size - 80.0f })
        {
            const float delay = whole + fraction;
            // Blocks whose first positions lie just below or at each power of two, near the line's
            // end, and just before the read wraps around the line's start.
            std::vector<int> starts;
            for (int power = 1; power < size; power *= 2)
                for (int near = -72; near <= 8; near += 3)
                    starts.push_back (power + (int) whole + near);
            for (int near = -80; near <= 0; near += 3)
            {
                starts.push_back (size + near);
                starts.push_back ((int) whole + near);
            }
            for (const int start : starts)
                for (const int count : { 8, 32, 64, 72 })
                {
                    if (start < 0 || start >= size)
                        continue;
                    moveTo (start);
                    for (int line = 0; line < 2; ++line)
                    {
                        const auto steady = engine.steadyRead (line, delay, count);
                        if (! steady.valid)
                        {
                            ++declined;
                            continue;
                        }
                        ++taken;
                        for (int ahead = 0; ahead < count; ahead += 8)
                        {
                            std::array<float, 8> shortcut, laneByLane;
                            echo::Engine::readEight (steady, ahead, shortcut.data());
                            engine.readEight (line, start + ahead, delay - echo::lanes::Float8 {}, laneByLane.data());
                            for (int k = 0; k < 8; ++k)
                                ASSERT_EQ (bits (shortcut[(std::size_t) k]), bits (laneByLane[(std::size_t) k]))
                                    << "line " << line << ", block from slot " << start << " (" << count
                                    << " samples), delay " << delay << ", sample " << ahead + k;
                        }
                    }
                }
        }
    EXPECT_GT (taken, 10000);
    EXPECT_GT (declined, 1000);

    // A block whose slots run past the line's end wraps them: the shortcut stops at the last slot.
    moveTo (size - 16);
    EXPECT_TRUE (engine.steadyRead (0, 100.25f, 16).valid);
    EXPECT_FALSE (engine.steadyRead (0, 100.25f, 17).valid);
}

//==============================================================================
// Ulps between two floats of the same sign (or zero).
static int ulpsApart (float a, float b)
{
    int ia, ib;
    std::memcpy (&ia, &a, sizeof (a));
    std::memcpy (&ib, &b, sizeof (b));
    return std::abs (ia - ib);
}

TEST (MixGains, AreCorrectlyRoundedNearlyAlwaysAndAtMostOneUlpFromTheLibrary)
{
    // Every mix value on a fine grid, plus the ends, computed in spans of awkward lengths so
    // that the vector and the single-value paths both run.
    std::vector<float> mix;
    for (int i = 0; i <= (1 << 20); ++i)
        mix.push_back ((float) i / (float) (1 << 20));
    mix.push_back (0.5f);
    std::vector<float> wet (mix.size()), dry (mix.size());
    for (std::size_t begin = 0; begin < mix.size(); begin += 61)
    {
        const int length = (int) std::min<std::size_t> (61, mix.size() - begin);
        family::dsp::equalPowerGains (mix.data() + begin, wet.data() + begin, dry.data() + begin, length);
    }

    // The single-precision library functions are themselves off by one unit in about 1 % of
    // these cases; the double-precision ones rounded once are the correctly rounded values.
    int notCorrectlyRounded = 0, furthestFromLibrary = 0;
    for (std::size_t i = 0; i < mix.size(); ++i)
    {
        const float x = mix[i] * 1.5707964f;
        notCorrectlyRounded += wet[i] != (float) std::sin ((double) x) || dry[i] != (float) std::cos ((double) x);
        furthestFromLibrary =
            std::max ({ furthestFromLibrary, ulpsApart (wet[i], std::sin (x)), ulpsApart (dry[i], std::cos (x)) });
    }
    EXPECT_LT (notCorrectlyRounded, (int) mix.size() / 10000);
    EXPECT_LE (furthestFromLibrary, 1);
    EXPECT_EQ (wet.front(), 0.0f);
    EXPECT_EQ (dry.front(), 1.0f);
    EXPECT_EQ (wet[mix.size() - 2], 1.0f);
    EXPECT_EQ (dry[mix.size() - 2], std::cos (1.5707964f)); // just below zero: π/2 rounds up
    EXPECT_EQ (wet.back(), dry.back());                     // 50 %: both at 0.7071
}
