#include "ParameterIds.h"
#include "echo/ReferenceEcho.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
reference::RawControls controlsOf (EchoAudioProcessor& p)
{
    reference::RawControls controls;
    for (const auto& parameter : params::table)
        controls[parameter.id] = rawValue (p, parameter.id);
    return controls;
}

// Moves some of the echo's controls to random points of their ranges, as automation would.
void automate (EchoAudioProcessor& p, juce::Random& random)
{
    for (const auto& parameter : params::table)
        if (! params::isStageParameter (parameter.id) && random.nextInt (6) == 0)
            p.parameters.getParameter (parameter.id)->setValueNotifyingHost (random.nextFloat());
}

struct RenderCase
{
    double rate;
    int channels;
    int seed;
    int automateOneBlockIn = 1;     // rarer automation leaves long stretches where nothing moves
    int blockSize = 0;              // every block this long; 0 for random lengths
    float highPassAtMost = 2000.0f; // below half the rate, where the loop's high-pass is stable
};

class AgainstReference : public ::testing::TestWithParam<RenderCase>
{};

using reference::mixTolerance;

// Runs one block through the processor's echo and through the plain model, and reports the first
// few differences, counting them in `mismatches`. `done` is the number of samples before it.
void runBothAndCompare (EchoAudioProcessor& p, reference::Echo& model, const TempoPlayHead& head,
                        juce::AudioBuffer<float>& actual, int done, int& mismatches)
{
    const int n = actual.getNumSamples(), channels = actual.getNumChannels();
    juce::AudioBuffer<float> expected (actual);
    juce::MidiBuffer midi;
    p.processMain (actual, midi);
    {
        const juce::ScopedNoDenormals noDenormals;
        model.processBlock (controlsOf (p), head.bpm.value_or (0.0), expected.getWritePointer (0),
                            channels > 1 ? expected.getWritePointer (1) : nullptr, n);
    }

    // The loop must match exactly: every slot the block wrote, in both lines.
    ASSERT_EQ (p.engine.getWritePos(), model.position());
    const int size = p.engine.getSize();
    for (int line = 0; line < 2; ++line)
        for (int back = 1; back <= std::min (n, size); ++back)
        {
            const auto slot = (std::size_t) ((model.position() - back + size) % size);
            if (p.engine.line (line)[slot] != model.line (line)[slot] && mismatches++ < 5)
                ADD_FAILURE() << "line " << line << " slot " << slot << " (sample " << done + n - back
                              << "): " << p.engine.line (line)[slot] << " against " << model.line (line)[slot];
        }

    // The output too, within the mix gains' bound (repeats and input both stay within ±1 here).
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            if (std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)) > mixTolerance && mismatches++ < 5)
                ADD_FAILURE() << "sample " << done + i << " channel " << ch << ": " << actual.getSample (ch, i)
                              << " against " << expected.getSample (ch, i);
}

// The processor and the plain model, both prepared for stereo at 48 kHz, with the echo at a free
// time and a host at 120 BPM.
struct ProcessorAndModel
{
    std::unique_ptr<EchoAudioProcessor> processor = makeProcessor (48000.0, 2);
    reference::Echo model;
    TempoPlayHead head { 120.0 };

    explicit ProcessorAndModel (float timeMs)
    {
        model.prepare (48000.0);
        processor->setPlayHead (&head);
        setParameter (*processor, ids::sync, 0.0f);
        setParameter (*processor, ids::time, timeMs);
    }
};
} // namespace

TEST_P (AgainstReference, LongAutomatedRenderMatchesSampleForSample)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.rate, c.channels);
    reference::Echo model;
    model.prepare (c.rate);
    TempoPlayHead head (120.0);
    p->setPlayHead (&head);

    juce::Random random (c.seed);
    const int total = (int) (c.rate * 20.0);
    int mismatches = 0;
    for (int done = 0; done < total && mismatches == 0;)
    {
        const int n = c.blockSize > 0 ? c.blockSize : 1 + random.nextInt (700);
        if (random.nextInt (c.automateOneBlockIn) == 0)
        {
            automate (*p, random);
            auto* highPass = p->parameters.getParameter (ids::highpass);
            if (rawValue (*p, ids::highpass) > c.highPassAtMost)
                highPass->setValueNotifyingHost (highPass->convertTo0to1 (c.highPassAtMost));
        }
        if (random.nextInt (50) == 0)
            head.bpm = random.nextInt (5) == 0 ? std::optional<double>() : 10.0 + 490.0 * random.nextDouble();

        juce::AudioBuffer<float> actual (c.channels, n);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                actual.setSample (ch, i,
                                  random.nextInt (40) == 0 ? 2.0f * random.nextFloat() - 1.0f
                                                           : 0.3f * std::sin (0.01f * (float) (done + i)));
        ASSERT_NO_FATAL_FAILURE (runBothAndCompare (*p, model, head, actual, done, mismatches));
        done += n;
    }
    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (Renders, AgainstReference,
                          ::testing::Values (RenderCase { 48000.0, 2, 1 }, RenderCase { 44100.0, 2, 2 },
                                             RenderCase { 96000.0, 2, 3 }, RenderCase { 48000.0, 1, 4 },
                                             RenderCase { 8000.0, 2, 5 }, RenderCase { 8000.0, 1, 6 },
                                             RenderCase { 48000.0, 2, 7, 30 }, RenderCase { 44100.0, 1, 8, 30 },
                                             RenderCase { 96000.0, 2, 9, 30 }, RenderCase { 8000.0, 2, 10, 30 },
                                             // delays of two samples at the shortest time: spans of one
                                             RenderCase { 2000.0, 2, 17, 1, 0, 900.0f },
                                             RenderCase { 2000.0, 1, 18, 30, 0, 900.0f }));

// The sizes hosts use, each through steady stretches and glides alike.
INSTANTIATE_TEST_SUITE_P (
    BlockSizes, AgainstReference,
    ::testing::Values (RenderCase { 48000.0, 2, 11, 30, 32 }, RenderCase { 48000.0, 2, 12, 30, 64 },
                       RenderCase { 48000.0, 2, 13, 30, 128 }, RenderCase { 48000.0, 2, 14, 30, 256 },
                       RenderCase { 48000.0, 2, 15, 30, 512 }, RenderCase { 44100.0, 1, 16, 30, 64 }));

// Small blocks run in two halves, which lets delays shorter than two whole spans keep to the
// steady path: delays just past two halves, in each stereo mode and with the wander on, at the
// small sizes hosts use, match the model on every sample and slot.
TEST (ShortDelays, JustPastTwoHalvesOfASmallBlockMatchTheModel)
{
    struct Case
    {
        int blockSize;
        float timeMs; // at 48 kHz: 1.45 ms is 69.6 samples, past two halves of 64 (66)
        float stereo;
        float motion;
    };
    const Case cases[] = { { 64, 1.45f, 0.0f, 0.0f }, { 64, 1.45f, 2.0f, 0.0f }, { 32, 0.75f, 0.0f, 0.0f },
                           { 32, 0.75f, 3.0f, 0.0f }, { 16, 0.45f, 1.0f, 0.0f }, { 24, 0.6f, 0.0f, 0.0f },
                           { 64, 3.6f, 0.0f, 50.0f }, { 48, 0.9f, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.blockSize << "-sample blocks at " << c.timeMs << " ms, stereo "
                                           << c.stereo << ", motion " << c.motion);
        ProcessorAndModel both (c.timeMs);
        auto& p = both.processor;
        setParameter (*p, ids::feedback, 90.0f);
        setParameter (*p, ids::stereo, c.stereo);
        setParameter (*p, ids::motion, c.motion);

        juce::Random random (31);
        int mismatches = 0;
        for (int done = 0; done < 48000 && mismatches == 0; done += c.blockSize)
        {
            juce::AudioBuffer<float> actual (2, c.blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    actual.setSample (ch, i, 0.4f * (random.nextFloat() - 0.5f));
            ASSERT_NO_FATAL_FAILURE (runBothAndCompare (*p, both.model, both.head, actual, done, mismatches));
        }
        EXPECT_EQ (mismatches, 0);
    }
}

namespace
{
// What comes in during one stretch of a render, and what happens before it.
struct Stretch
{
    double seconds;
    bool signal; // noise and a tone, or exact silence
    std::function<void (EchoAudioProcessor&, TempoPlayHead&)> before = {};
    bool impulseAfterASecond = false; // one sample of sound amid the silence
};

class SleepAgainstReference : public ::testing::TestWithParam<int>
{};
} // namespace

// Silence puts the loop to sleep once its tail has died away exactly; sound, a control, a state
// load or a tempo change wake it. Asleep or awake, every sample and every slot of the lines is
// what the plain model computes.
TEST_P (SleepAgainstReference, SleepingAndWakingChangeNoSample)
{
    const int blockSize = GetParam(); // 0: random lengths
    ProcessorAndModel both (30.0f);
    auto& p = both.processor;
    auto& model = both.model;
    auto& head = both.head;

    const auto set = [] (const char* id, float value)
    { return [=] (EchoAudioProcessor& e, TempoPlayHead&) { setParameter (e, id, value); }; };
    const Stretch script[] = {
        { 0.2, false }, // straight after the preparation
        { 0.3, true },
        { 4.0, false },
        { 6.0, false, {}, true },
        { 1.0, false, set (ids::time, 45.0f) },
        { 1.0, false, set (ids::feedback, 60.0f) },
        { 1.0, false,
          [] (EchoAudioProcessor& e, TempoPlayHead&)
          {
              // A state saved by another instance, wider and wetter.
              EchoAudioProcessor other;
              setParameter (other, ids::sync, 0.0f);
              setParameter (other, ids::time, 45.0f);
              setParameter (other, ids::feedback, 60.0f);
              setParameter (other, ids::mix, 80.0f);
              setParameter (other, ids::stereo, 2.0f);
              juce::MemoryBlock state;
              other.getStateInformation (state);
              e.setStateInformation (state.getData(), (int) state.getSize());
          } },
        { 1.0, false, [] (EchoAudioProcessor& e, TempoPlayHead&) { setParameter (e, ids::sync, 1.0f); } },
        { 1.0, false, [] (EchoAudioProcessor&, TempoPlayHead& h) { h.bpm = 97.0; } },
        { 0.2, true,
          [] (EchoAudioProcessor& e, TempoPlayHead&)
          {
              setParameter (e, ids::sync, 0.0f);
              setParameter (e, ids::feedback, 20.0f);
          } },
        { 4.0, false },
    };

    juce::Random random (21);
    int mismatches = 0, done = 0;
    std::vector<int> asleepPerStretch, blocksPerStretch;
    for (const auto& stretch : script)
    {
        if (stretch.before)
            stretch.before (*p, head);
        const int length = (int) (stretch.seconds * 48000.0);
        int asleepHere = 0, blocksHere = 0;
        for (int start = 0; start < length && mismatches == 0;)
        {
            const int n = std::min (length - start, blockSize > 0 ? blockSize : 1 + random.nextInt (700));
            juce::AudioBuffer<float> actual (2, n);
            actual.clear();
            for (int ch = 0; ch < 2 && stretch.signal; ++ch)
                for (int i = 0; i < n; ++i)
                    actual.setSample (
                        ch, i, 0.2f * (random.nextFloat() - 0.5f) + 0.3f * std::sin (0.01f * (float) (done + i)));
            if (stretch.impulseAfterASecond && start <= 48000 && 48000 < start + n)
                actual.setSample (1, 48000 - start, 0.5f);
            const bool silentBlock =
                ! stretch.signal && ! (stretch.impulseAfterASecond && start <= 48000 && 48000 < start + n);
            ASSERT_NO_FATAL_FAILURE (runBothAndCompare (*p, model, head, actual, done, mismatches));
            asleepHere += p->loop.slept() ? 1 : 0;
            ++blocksHere;
            EXPECT_TRUE (silentBlock || ! p->loop.slept());
            start += n;
            done += n;
        }
        asleepPerStretch.push_back (asleepHere);
        blocksPerStretch.push_back (blocksHere);
    }
    EXPECT_EQ (mismatches, 0);
    // It slept through the silence after the preparation from its first block, in every long
    // silence, after each way of waking it, and never while sound came in.
    EXPECT_EQ (asleepPerStretch[0], blocksPerStretch[0]);
    EXPECT_EQ (asleepPerStretch[1], 0);
    for (const size_t stretch : { 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u })
        EXPECT_GT (asleepPerStretch[stretch], 0) << "stretch " << stretch;
    EXPECT_EQ (asleepPerStretch[9], 0);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, SleepAgainstReference, ::testing::Values (0, 32, 64, 128, 256, 512));
