// Drive, diffusion and freeze as a musician hears them, through the whole processor.
#include "ParameterIds.h"
#include "support/Fourier.h"
#include "support/Levels.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace testing_support;

namespace
{

struct Settings
{
    float timeMs = 350.0f, feedback = 35.0f, mix = 100.0f, drive = 0.0f, diffusion = 0.0f, stereo = 0.0f;
};

// A free-time echo at its settings, with the controls at their targets.
std::unique_ptr<EchoAudioProcessor> echoWith (const Settings& s, double rate = 48000.0)
{
    auto p = makeProcessor (rate, 2);
    setParameter (*p, ids::sync, 0.0f);
    setParameter (*p, ids::time, s.timeMs);
    setParameter (*p, ids::feedback, s.feedback);
    setParameter (*p, ids::mix, s.mix);
    setParameter (*p, ids::drive, s.drive);
    setParameter (*p, ids::diffusion, s.diffusion);
    setParameter (*p, ids::stereo, s.stereo);
    auto warmUp = silence (2, (int) (0.25 * rate));
    render (*p, warmUp);
    return p;
}

// Renders a signal in 512-sample blocks, calling `at` with each block's start in seconds first.
template <typename At>
void renderWith (EchoAudioProcessor& p, Signal& x, double rate, At&& at)
{
    const int total = (int) x[0].size();
    for (int start = 0; start < total; start += 512)
    {
        at ((double) start / rate);
        const int n = std::min (512, total - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, x[(size_t) ch].data() + start, n);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, x[(size_t) ch].data() + start);
    }
}

Signal noise (double seconds, float level, int seed, double rate = 48000.0)
{
    juce::Random random (seed);
    auto x = silence (2, (int) (seconds * rate));
    for (auto& channel : x)
        for (auto& v : channel)
            v = level * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

Signal sine (double seconds, double hz, float peak, double rate = 48000.0)
{
    auto x = silence (2, (int) (seconds * rate));
    for (auto& channel : x)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

float largestStep (const Signal& x, double from, double to, double rate = 48000.0)
{
    float most = 0.0f;
    for (const auto& channel : x)
        for (int i = (int) (from * rate) + 1; i < (int) (to * rate); ++i)
            most = std::max (most, std::abs (channel[(size_t) i] - channel[(size_t) i - 1]));
    return most;
}

// The largest step as a share of the largest magnitude over the same stretch: a click raises it,
// a sine that only swells does not.
float largestRelativeStep (const Signal& x, double from, double to, double rate = 48000.0)
{
    float peak = 0.0f;
    for (const auto& channel : x)
        for (int i = (int) (from * rate); i < (int) (to * rate); ++i)
            peak = std::max (peak, std::abs (channel[(size_t) i]));
    return largestStep (x, from, to, rate) / peak;
}

// The time over which the middle 90 % of a stretch's energy arrives, in ms.
double spreadMs (const Signal& x, double from, double to, double rate = 48000.0)
{
    std::vector<double> cumulative;
    double sum = 0.0;
    for (int i = (int) (from * rate); i < (int) (to * rate); ++i)
    {
        for (const auto& channel : x)
            sum += (double) channel[(size_t) i] * channel[(size_t) i];
        cumulative.push_back (sum);
    }
    const auto when = [&] (double share)
    { return std::lower_bound (cumulative.begin(), cumulative.end(), share * sum) - cumulative.begin(); };
    return (double) (when (0.95) - when (0.05)) * 1000.0 / rate;
}
} // namespace

// One pass through full drive (feedback 0): a 5 kHz sine at -6 dBFS comes back with its
// harmonics plainly there and nothing else within 80 dB of it, at both common rates.
class DriveAliasing : public ::testing::TestWithParam<double>
{};

TEST_P (DriveAliasing, HarmonicsOnlyAndNothingFoldedBack)
{
    const double rate = GetParam();
    auto p = echoWith ({ .timeMs = 100.0f, .feedback = 0.0f, .mix = 100.0f, .drive = 100.0f }, rate);
    auto x = sine (1.0, 5000.0, 0.5f, rate);
    render (*p, x);

    const size_t count = 16384;
    const auto db = fourier::levelsDb (x[0], (size_t) (0.3 * rate), count);
    const double binHz = rate / (double) count;
    const auto nearHarmonic = [&] (size_t k)
    {
        const double hz = (double) k * binHz;
        const double nearest = std::round (hz / 5000.0) * 5000.0;
        return std::abs (hz - nearest) <= 8.0 * binHz;
    };
    const auto peakAround = [&] (double hz)
    {
        const auto centre = (size_t) std::lround (hz / binHz);
        return *std::max_element (db.begin() + (long) centre - 8, db.begin() + (long) centre + 9);
    };
    const double repeat = peakAround (5000.0);
    double strongestHarmonic = -1e9, strongestOther = -1e9;
    for (double hz = 10000.0; hz < 0.5 * rate - 8.0 * binHz; hz += 5000.0)
        strongestHarmonic = std::max (strongestHarmonic, peakAround (hz));
    for (size_t k = 0; k < db.size(); ++k)
        if (! nearHarmonic (k))
            strongestOther = std::max (strongestOther, db[k]);
    std::printf ("[ figures  ] %.0f Hz: strongest harmonic %.1f dB, strongest other %.1f dB below the repeat\n", rate,
                 repeat - strongestHarmonic, repeat - strongestOther);
    EXPECT_GT (strongestHarmonic, repeat - 40.0);
    EXPECT_LT (strongestOther, repeat - 80.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, DriveAliasing, ::testing::Values (44100.0, 48000.0));

// At 100 % diffusion a click's fourth repeat is smeared over at least 30 ms, each repeat carries
// the energy it carries without diffusion, and what rings on late is spread over the band
// rather than at one pitch.
TEST (Diffusion, SmearsTheRepeatsWithoutChangingTheirDecay)
{
    const double rate = 48000.0, time = 0.5, click = 0.05;
    const auto clickResponse = [&] (float diffusion)
    {
        auto p = echoWith ({ .timeMs = 500.0f, .feedback = 90.0f, .mix = 100.0f, .diffusion = diffusion });
        auto x = silence (2, (int) (2.4 * rate));
        x[0][(size_t) (click * rate)] = x[1][(size_t) (click * rate)] = 0.25f;
        render (*p, x);
        return x;
    };
    const auto plain = clickResponse (0.0f), diffused = clickResponse (100.0f);
    for (int n = 1; n <= 4; ++n)
    {
        const double from = click + n * time - 0.1, to = click + n * time + 0.25;
        SCOPED_TRACE (n);
        EXPECT_NEAR (levelDb (diffused, from, to), levelDb (plain, from, to), 0.3);
        EXPECT_LT (spreadMs (plain, from, to), 1.0);
    }
    const double fourth = click + 4 * time;
    const double spread = spreadMs (diffused, fourth - 0.1, fourth + 0.25);
    std::printf ("[ figures  ] fourth repeat spread over %.1f ms\n", spread);
    EXPECT_GE (spread, 30.0);

    // The late part of the fourth repeat rings at no steady pitch: no line among its frequencies stands
    // far above the third of an octave around it.
    const auto db = fourier::levelsDb (diffused[0], (size_t) ((fourth + 0.015) * rate), 2048);
    const double binHz = rate / 2048.0;
    double sharpest = 0.0;
    for (size_t k = (size_t) (200.0 / binHz); k < (size_t) (12000.0 / binHz); ++k)
    {
        const auto low = (size_t) ((double) k / 1.12), high = (size_t) ((double) k * 1.12) + 1;
        double around = 0.0;
        for (size_t j = low; j <= high; ++j)
            around += std::pow (10.0, db[j] / 10.0);
        sharpest = std::max (sharpest, db[k] - 10.0 * std::log10 (around / (double) (high - low + 1)));
    }
    std::printf ("[ figures  ] late tail: sharpest line %.1f dB above the third of an octave around it\n", sharpest);
    EXPECT_LT (sharpest, 20.0);
}

// Frozen, the loop holds what it had within 0.5 dB for 30 s whatever else is on, and nothing
// new gets in: the same render with the input gone once the hold has taken it is the same.
// Released, the repeats fade as the feedback says.
struct FreezeCase
{
    Settings settings;
    const char* name;
};

class Freeze : public ::testing::TestWithParam<FreezeCase>
{};

TEST_P (Freeze, HoldsWhatIsInTheLoopAndLetsNothingIn)
{
    const double rate = 48000.0, freezeAt = 0.6;
    const auto run = [&] (double inputUntil, double releaseAt)
    {
        auto p = echoWith (GetParam().settings);
        auto x = noise (32.0, 0.3f, 5);
        for (auto& channel : x)
            std::fill (channel.begin() + (long) (inputUntil * rate), channel.end(), 0.0f);
        renderWith (*p, x, rate,
                    [&] (double now)
                    { setParameter (*p, ids::freeze, now >= freezeAt && now < releaseAt ? 1.0f : 0.0f); });
        return x;
    };
    const auto playingOn = run (32.0, 99.0), stopped = run (0.7, 25.0);
    const double early = levelDb (playingOn, 1.5, 2.5), late = levelDb (playingOn, 30.5, 31.5);
    std::printf ("[ figures  ] %s: held level %.1f dB, moved %.3f dB over 29 s\n", GetParam().name, early,
                 late - early);
    EXPECT_GT (early, -30.0);
    EXPECT_NEAR (late, early, 0.5);

    float largestDifference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = (int) (1.0 * rate); i < (int) (25.0 * rate); ++i)
            largestDifference = std::max (
                largestDifference, std::abs (playingOn[(size_t) ch][(size_t) i] - stopped[(size_t) ch][(size_t) i]));
    EXPECT_LT (largestDifference, 1.0e-6f); // the dry sound's share at full mix, and no more

    EXPECT_LT (levelDb (stopped, 29.0, 30.0), levelDb (stopped, 24.0, 25.0) - 30.0);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, Freeze,
    ::testing::Values (FreezeCase { { .feedback = 60.0f }, "plain" },
                       FreezeCase { { .timeMs = 333.3f, .feedback = 80.0f, .drive = 70.0f, .diffusion = 70.0f },
                                    "driven and diffused" },
                       FreezeCase { { .timeMs = 250.0f, .feedback = 40.0f, .stereo = 1.0f }, "ping-pong" },
                       FreezeCase { { .timeMs = 410.0f, .feedback = 50.0f, .stereo = 2.0f }, "wide" }));

// Going into the hold and out of it, a steady sine in the loop steps no further from one sample
// to the next than it does while held.
class FreezeEdges : public ::testing::TestWithParam<Settings>
{};

TEST_P (FreezeEdges, NeitherEdgeClicks)
{
    const double rate = 48000.0, on = 2.0, off = 4.0;
    auto p = echoWith (GetParam());
    // 400 Hz: a whole number of cycles in the 300 ms loop, so the held loop is one steady sine.
    auto x = sine (6.0, 400.0, 0.2f);
    renderWith (*p, x, rate,
                [&] (double now) { setParameter (*p, ids::freeze, now >= on && now < off ? 1.0f : 0.0f); });
    // The steady sound before, while held and after, each with its own share of harmonics.
    const float steady = std::max (
        { largestRelativeStep (x, 1.0, 1.9), largestRelativeStep (x, 3.0, 3.9), largestRelativeStep (x, 5.0, 5.9) });
    const float intoHold = largestRelativeStep (x, on - 0.1, on + 0.4);
    const float outOfIt = largestRelativeStep (x, off - 0.1, off + 0.4);
    std::printf ("[ figures  ] largest step over the peak: held %.4f, going in %.4f, coming out %.4f\n", steady,
                 intoHold, outOfIt);
    EXPECT_LE (intoHold, 1.1f * steady);
    EXPECT_LE (outOfIt, 1.1f * steady);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, FreezeEdges,
    ::testing::Values (Settings { .timeMs = 300.0f, .feedback = 50.0f },
                       Settings { .timeMs = 300.0f, .feedback = 50.0f, .drive = 60.0f, .diffusion = 60.0f }));

// Each stage going in and out while sound plays steps no further than the sound does.
TEST (AddedStages, GoInAndOutWithoutAClick)
{
    for (const char* id : { ids::drive, ids::diffusion })
    {
        SCOPED_TRACE (id);
        const double rate = 48000.0;
        auto p = echoWith ({ .timeMs = 300.0f, .feedback = 50.0f });
        auto x = sine (4.0, 400.0, 0.2f);
        renderWith (*p, x, rate, [&] (double now) { setParameter (*p, id, now >= 1.5 && now < 2.5 ? 60.0f : 0.0f); });
        const float steady = largestRelativeStep (x, 1.0, 1.45);
        EXPECT_LE (largestRelativeStep (x, 1.45, 2.0), 1.1f * steady);
        EXPECT_LE (largestRelativeStep (x, 2.45, 3.5), 1.1f * steady);
    }
}

// With drive or diffusion on and freeze off, a silent instance falls asleep once its tail has
// died away; the same render twice gives the same samples.
class AddedStagesAsleep : public ::testing::TestWithParam<std::pair<float, float>>
{};

TEST_P (AddedStagesAsleep, SleepOnSilenceAndRenderTheSameTwice)
{
    const float drive = GetParam().first, diffusion = GetParam().second;
    const auto run = [&] (std::vector<bool>* slept)
    {
        auto p = echoWith ({ .feedback = 20.0f, .drive = drive, .diffusion = diffusion });
        auto x = noise (0.5, 0.5f, 9);
        x[0].resize (48000 * 40, 0.0f);
        x[1].resize (48000 * 40, 0.0f);
        renderWith (*p, x, 48000.0,
                    [&] (double now)
                    {
                        setParameter (*p, ids::drive, now < 0.3 ? drive : 0.5f * drive);
                        if (slept != nullptr)
                            slept->push_back (p->loop.slept());
                    });
        return x;
    };
    std::vector<bool> slept;
    const auto first = run (&slept), second = run (nullptr);
    EXPECT_EQ (first, second);
    EXPECT_TRUE (slept.back());
}

INSTANTIATE_TEST_SUITE_P (DriveAndDiffusion, AddedStagesAsleep,
                          ::testing::Values (std::pair { 80.0f, 0.0f }, std::pair { 0.0f, 80.0f },
                                             std::pair { 80.0f, 80.0f }));

// A state saved before drive, diffusion and freeze existed loads with them off, and sounds as it
// did.
TEST (AddedStages, AnOlderStateLoadsWithThemOff)
{
    auto saved = makeProcessor();
    setParameter (*saved, ids::feedback, 70.0f);
    setParameter (*saved, ids::mix, 60.0f);
    juce::MemoryBlock state;
    saved->getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (const char* id : { ids::drive, ids::diffusion, ids::freeze })
        if (auto* param = xml->getChildByAttribute ("id", id))
            xml->removeChildElement (param, true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    auto loaded = makeProcessor();
    for (const char* id : { ids::drive, ids::diffusion })
        setParameter (*loaded, id, 80.0f);
    setParameter (*loaded, ids::freeze, 1.0f);
    loaded->setStateInformation (older.getData(), (int) older.getSize());
    for (const char* id : { ids::drive, ids::diffusion, ids::freeze })
        EXPECT_EQ (rawValue (*loaded, id), 0.0f) << id;

    auto fresh = makeProcessor();
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    auto a = noise (1.5, 0.4f, 3), b = a;
    render (*loaded, a);
    render (*fresh, b);
    EXPECT_EQ (a, b);
}
