/*
 * Checks the stage that surrounds a plug-in's own processing: input gain before it, output gain
 * after it, meters on both sides, bypass and gain match, plus the Weigher that measures power.
 * Tests write parameters, push blocks through and compare samples, peaks or the match with worked
 * values. The parameters are atomics that the stage reaches through pointers, bound before it is
 * prepared. Ramps, fades and loudness carry over from block to block, so the order of runs within
 * a test is part of what it checks. Most gain match tests use a small processor with a real
 * parameter tree instead.
 */
#include "family/audio/IoStage.h"
#include "family/audio/IoIds.h"
#include "support/MinimalProcessor.h"
#include "support/TestEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>

using family::IoStage;

namespace
{
// Block lengths in these tests are worked out from this rate: 384 samples last 8 ms and 480 last
// 10 ms. Changing it shifts the expected fade values and the durations that settle() counts.
constexpr double rate = 48000.0;

// The stage bound to parameters of its own, as a plug-in of the family binds its tree's.
struct BoundStage
{
    // Without withMatch the stage gets a null match pointer, as from a plug-in that lacks the
    // parameter. With it the pointer is valid but the value stays 0, which means switched off.
    explicit BoundStage (bool withMatch = false)
    {
        testing_support::clearSettings();
        // Binding comes before preparing, so that preparing finds the current values: both gains
        // at 0 dB and bypass off.
        stage.bindParameters (&inGain, &outGain, withMatch ? &match : nullptr, &bypass);
        stage.prepare (rate);
    }

    // One block through the stage around a processing step.
    template <typename Processing>
    void run (juce::AudioBuffer<float>& block, Processing&& processing)
    {
        // The callable gets no argument and works on the block it has captured. It may return
        // nothing, or a bool that tells whether it leaves the block silent.
        stage.process (block, block.getNumChannels(), 0, processing);
    }

    // Declared before the stage so that they are destroyed after it, since the stage is bound to
    // their addresses. Atomics also make the struct non-copyable, so those addresses cannot end up
    // belonging to another object.
    std::atomic<float> inGain { 0.0f }, outGain { 0.0f }, match { 0.0f }, bypass { 0.0f };
    IoStage stage;
};

juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    // A buffer made this way starts with undefined samples, so each channel has to be filled.
    juce::AudioBuffer<float> block (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, length);
    return block;
}

// Uniform values between -level and level, drawn channel after channel from one generator, so the
// channels differ. The same seed and shape give the same block again, which the loudness
// comparison relies on. At level 0 the generator still advances and the samples are zeros of
// either sign.
juce::AudioBuffer<float> noise (int channels, int length, juce::Random& random, float level = 0.25f)
{
    juce::AudioBuffer<float> block (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            block.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return block;
}

// Root mean square over all channels together. The block must hold at least one sample: an empty
// one divides zero by zero and gives not-a-number.
double rms (const juce::AudioBuffer<float>& block)
{
    double sum = 0.0;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            sum += (double) block.getSample (ch, i) * block.getSample (ch, i);
    return std::sqrt (sum / (block.getNumChannels() * block.getNumSamples()));
}
} // namespace

TEST (IoStage, InputGainRampsOverTheFirstBlockThenHolds)
{
    BoundStage s;
    s.inGain = 6.0f;
    auto first = constant (2, 100, 1.0f);
    s.run (first, [] {});

    const float target = std::pow (10.0f, 6.0f / 20.0f); // 1.995
    for (int ch = 0; ch < 2; ++ch)
    {
        // The gain climbs linearly from 1, where 0 dB left it, and sample i gets 1 + (i / 100) x
        // 0.995: about 1.498 at 50 and 1.985 at 99. The target itself is first reached in the next
        // block.
        EXPECT_EQ (first.getSample (ch, 0), 1.0f);
        EXPECT_NEAR (first.getSample (ch, 50), 1.0f + 0.5f * (target - 1.0f), 1e-5f);
        EXPECT_NEAR (first.getSample (ch, 99), 1.0f + 0.99f * (target - 1.0f), 1e-5f);
    }

    auto second = constant (2, 100, 1.0f);
    s.run (second, [] {});
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (second.getSample (1, i), target);
}

TEST (IoStage, OutputGainRampsAfterTheProcessing)
{
    BoundStage s;
    s.outGain = -6.0f;
    auto block = constant (1, 64, 0.5f);
    s.run (block, [&] { block.applyGain (2.0f); });
    // The processing doubles 0.5 to 1, and the ramp's first factor is still 1. In the next block
    // the gain rests at -6 dB, so the same 1 comes out as about 0.501.
    EXPECT_EQ (block.getSample (0, 0), 1.0f);
    auto next = constant (1, 64, 0.5f);
    s.run (next, [&] { next.applyGain (2.0f); });
    EXPECT_FLOAT_EQ (next.getSample (0, 10), std::pow (10.0f, -6.0f / 20.0f));
}

// Silence passes the gains untouched, yet a block of it must leave each gain where the full way
// through would: one within the unity tolerance of one becomes exactly one, any other stays. The
// next block's ramp starts there.
TEST (IoStage, SilenceLeavesEachGainWhereTheNextRampMustStart)
{
    // This is a gain about 4.6e-7 above one: a few float steps away from 1, yet inside the 1e-6
    // tolerance. The two asserts make sure that rounding has not moved it out of that narrow gap.
    const float nearOneDb = 4.0e-6f;
    const float nearOne = juce::Decibels::decibelsToGain (nearOneDb);
    ASSERT_NE (nearOne, 1.0f);
    ASSERT_LT (std::abs (nearOne - 1.0f), 1.0e-6f);
    struct Case
    {
        float db, rampStart;
    };
    for (const Case c :
         { Case { 0.0f, 1.0f }, Case { nearOneDb, 1.0f }, Case { -6.0f, juce::Decibels::decibelsToGain (-6.0f) } })
    {
        for (const bool inputSide : { true, false })
        {
            BoundStage s;
            // Only one side's gain is changed. The other stays at 0 dB, so the later sound shows
            // this side's gain alone.
            auto& gain = inputSide ? s.inGain : s.outGain;
            gain = c.db;
            // The constructor prepared the stage at 0 dB, so it is prepared again with the gain
            // under test in place.
            s.stage.prepare (rate);
            auto silence = constant (2, 64, 0.0f);
            s.run (silence, [] { return true; }); // the processing gives the silence back
            gain = 6.0f;
            auto sound = constant (2, 64, 1.0f);
            s.run (sound, [] { return false; });
            // The sound is all ones, so its first sample is the very gain from which the ramp to 6
            // dB starts. The comparison is exact because the near-unity case must give 1 itself,
            // not a value a few float steps above.
            EXPECT_EQ (sound.getSample (0, 0), c.rampStart)
                << (inputSide ? "input" : "output") << " gain at " << c.db << " dB";
        }
    }
}

// A stereo block is read with both channels in one loop: each channel's peak and the silence of the
// two must come out as each channel read alone gives them, whichever channel holds the odd sample
// (a not-a-number included) and wherever in the block it stands.
TEST (IoStage, LevelOfAStereoBlockIsEachChannelsOwn)
{
    // Not-a-number is unequal even to itself, so the peak comparison below also fails if such a
    // value gets through into a peak.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest float above zero: a block holding just one of these is the closest a block can
    // come to silence without being all zeros.
    const float tiniest = std::numeric_limits<float>::denorm_min();
    const struct
    {
        float background, odd;
    } cases[] = { { 0.0f, -0.0f }, { 0.0f, tiniest }, { 0.25f, -0.75f }, { 0.25f, nan }, { -0.0f, -0.5f } };
    // The lengths lie on and around 8, 16 and 32, so a loop that takes samples in groups meets
    // full groups, leftovers and blocks shorter than one group. The odd sample visits every
    // position, hence each of those parts.
    for (const int length : { 1, 7, 8, 9, 16, 17, 31, 32, 33, 67 })
        for (const auto& c : cases)
            for (const int channel : { 0, 1 })
                for (int at = 0; at < length; ++at)
                {
                    SCOPED_TRACE (::testing::Message() << "length " << length << ", " << c.odd << " at " << at
                                                       << " of channel " << channel << " in " << c.background);
                    auto block = constant (2, length, c.background);
                    block.setSample (channel, at, c.odd);
                    const auto level = IoStage::levelOf (block);
                    bool silent = true;
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // A fresh level for each channel, so that nothing measured on the first
                        // can reach the second.
                        IoStage::BusLevel alone;
                        const float* samples = block.getReadPointer (ch);
                        // A bus of one channel that points at channel ch, which is why its peak is
                        // read from index 0 whatever ch is.
                        IoStage::measureLevel (IoStage::ReadBus { &samples, 1, length }, alone);
                        EXPECT_EQ (level.peak[(size_t) ch], alone.peak[0]) << "channel " << ch;
                        silent = silent && alone.silent;
                    }
                    EXPECT_EQ (level.silent, silent);
                }
}

// The gain ramps find the level of what they give as they go: each meter must show the peaks of the
// block as its side leaves it (the input as the processing sees it, the output as it leaves), with
// the gains resting at one, ramping, or holding elsewhere, on sound and on silence.
TEST (IoStage, MetersTakeTheBlockAsEachSideLeavesIt)
{
    struct Case
    {
        float inDb, outDb;
    };
    for (const Case c : { Case { 0.0f, 0.0f }, Case { 6.0f, 0.0f }, Case { 0.0f, -9.0f }, Case { -3.0f, 4.0f } })
        for (const float level : { 0.25f, 0.0f })
        {
            SCOPED_TRACE (::testing::Message() << c.inDb << " dB in, " << c.outDb << " dB out, level " << level);
            BoundStage s;
            s.inGain = c.inDb;
            s.outGain = c.outDb;
            juce::Random random (7);
            for (int block = 0; block < 2; ++block) // the first ramps to the gains, the second holds them
            {
                auto samples = noise (2, 37, random, level);
                // Filled from inside the processing step, the one moment when the block has its
                // input gain but not yet the output gain.
                std::array<float, 2> seen {};
                s.run (samples,
                       [&]
                       {
                           for (int ch = 0; ch < 2; ++ch)
                               seen[(size_t) ch] = samples.getMagnitude (ch, 0, samples.getNumSamples());
                           // Makes the output differ from the input even with both gains at 0 dB,
                           // so on sound a meter that took the wrong side's block would show it.
                           samples.applyGain (1.5f);
                       });
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto& in = s.stage.inputTap().peak[(size_t) ch];
                    auto& out = s.stage.outputTap().peak[(size_t) ch];
                    // Taking the peak also sets it back to zero. Peaks gather across blocks, so
                    // otherwise the first block's peak could hide the second's.
                    EXPECT_EQ (in.exchange (0.0f), seen[(size_t) ch]) << "input, channel " << ch;
                    EXPECT_EQ (out.exchange (0.0f), samples.getMagnitude (ch, 0, samples.getNumSamples()))
                        << "output, channel " << ch;
                }
            }
        }
}

TEST (IoStage, BypassFadesToTheDryInputInEightMillisecondsThenSkipsTheProcessing)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        BoundStage s;
        int processed = 0;
        // Clearing the block leaves only the dry share audible, so each output sample directly
        // shows how far the fade has come. The counter tells whether the processing ran at all.
        const auto silence = [&] (juce::AudioBuffer<float>& b)
        {
            ++processed;
            b.clear();
        };

        s.bypass = 1.0f;
        auto fading = constant (channels, 384, 0.5f); // 8 ms at 48 kHz
        s.run (fading, [&] { silence (fading); });
        EXPECT_EQ (processed, 1);
        for (int ch = 0; ch < channels; ++ch)
        {
            // Sample i carries (i + 1) / 384 of the dry 0.5: about 0.0013 at 0, 192 / 384 or 0.25
            // at 191, and the full 0.5 at 383.
            EXPECT_NEAR (fading.getSample (ch, 0), 0.5f / 384.0f, 1e-6f); // the fade moves on the first sample
            EXPECT_NEAR (fading.getSample (ch, 191), 0.25f, 1e-3f);
            EXPECT_NEAR (fading.getSample (ch, 383), 0.5f, 1e-4f);
        }

        juce::Random random (1);
        auto bypassed = noise (channels, 256, random);
        // Copied before the run, which works on the block in place.
        const juce::AudioBuffer<float> input (bypassed);
        s.run (bypassed, [&] { silence (bypassed); });
        EXPECT_EQ (processed, 1);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (bypassed.getSample (ch, i), input.getSample (ch, i));
        const float peak = input.getMagnitude (0, 0, 256);
        // The taps have not been emptied since the fade, so they still hold its peak of about 0.5,
        // while the noise stays within 0.25. That is why the peak is compared with "at least" and
        // not for equality.
        EXPECT_EQ (s.stage.inputTap().peak[0].load(), s.stage.outputTap().peak[0].load());
        EXPECT_GE (s.stage.outputTap().peak[0].load(), peak);

        s.bypass = 0.0f;
        auto back = constant (channels, 384, 0.5f);
        s.run (back, [&] { silence (back); });
        EXPECT_EQ (processed, 2);
        // The way back mirrors the fade: the first sample has already lost 1/384 of the dry
        // signal, giving about 0.4987, and the last holds just the cleared processing, 0.
        EXPECT_NEAR (back.getSample (channels - 1, 0), 0.5f * (1.0f - 1.0f / 384.0f), 1e-6f);
        EXPECT_NEAR (back.getSample (channels - 1, 383), 0.0f, 1e-6f);
    }
}

TEST (IoStage, PreparingWhileBypassedBypassesAtOnce)
{
    BoundStage s;
    s.bypass = 1.0f;
    // The constructor prepared the stage with bypass off. Preparing again with it on must start at
    // full bypass without the 8 ms fade, so even this first block leaves untouched and the
    // processing is not called.
    s.stage.prepare (rate);
    auto block = constant (2, 32, 0.3f);
    bool processed = false;
    s.run (block, [&] { processed = true; });
    EXPECT_FALSE (processed);
    EXPECT_EQ (block.getSample (1, 0), 0.3f);
}

TEST (IoStage, ZeroSampleBlockReachesOnlyTheProcessing)
{
    BoundStage s;
    juce::AudioBuffer<float> empty (2, 0);
    bool processed = false;
    s.run (empty, [&] { processed = true; });
    EXPECT_TRUE (processed);
    // No time passes in an empty block, so neither the history nor the meter's sample count may
    // move.
    EXPECT_EQ (s.stage.historyPosition(), 0);
    EXPECT_EQ (s.stage.inputTap().samples.load(), 0);
}

//==============================================================================
namespace
{
// A plug-in of the family that offers gain match: its own processing multiplies by a factor.
class LouderProcessor : public testing_support::MinimalProcessor
{
public:
    // The layout function is static, so it can be called here while the members are still being
    // built.
    explicit LouderProcessor (float factorToApply)
        : MinimalProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, "STATE", layout()), factor (factorToApply)
    {
        testing_support::clearSettings();
        io.bindParameters (parameters.getRawParameterValue (family::ids::inGain),
                           parameters.getRawParameterValue (family::ids::outGain),
                           parameters.getRawParameterValue (family::ids::gainMatch),
                           parameters.getRawParameterValue (family::ids::bypass));
        // This only stores the rate and block size in the base class, so prepareToPlay is called
        // separately, as a host would do. From within the constructor that call reaches this
        // class's own version.
        setRateAndBufferSizeDetails (rate, 480);
        prepareToPlay (rate, 480);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { family::ids::inGain, 1 }, "Input Gain",
                                                            juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f),
                                                            0.0f));
        l.add (
            std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { family::ids::outGain, 1 }, "Output Gain",
                                                         juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f));
        // On by default, so the tests below run with the match applied without switching it on.
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { family::ids::gainMatch, 1 },
                                                           "Gain Match", true));
        l.add (
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID { family::ids::bypass, 1 }, "Bypass", false));
        return l;
    }

    // Takes the value in the parameter's own unit and converts it to the 0 to 1 range that the
    // host call expects: 6 dB in -24 to 24 becomes 30 / 48 = 0.625. The id must be one from
    // layout(), as the lookup gives null for others.
    void set (const char* id, float value)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    const juce::String getName() const override { return "Louder"; }
    void prepareToPlay (double sampleRate, int) override { io.prepare (sampleRate); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        io.process (buffer, getMainBusNumInputChannels(), 0, [&] { buffer.applyGain (factor); });
    }

    // The order of these members matters: io is bound to values that parameters owns, so
    // parameters has to be built first and destroyed last.
    juce::AudioProcessorValueTreeState parameters;
    IoStage io;
    float factor;
};

struct LouderByFactor
{
    explicit LouderByFactor (float factor) : processor (factor) {}

    // Draws 10 ms of fresh noise and returns it as processed. The input is not kept, so a test
    // that needs it must draw it again from an equal seed.
    juce::AudioBuffer<float> block (juce::Random& random, float level = 0.25f)
    {
        auto b = noise (2, 480, random, level);
        juce::MidiBuffer midi;
        processor.processBlock (b, midi);
        return b;
    }

    // One block is 10 ms, so a second takes 100 blocks: 6.0 seconds are 600 calls. The outputs are
    // dropped, as the point is to let the measured match reach its final value.
    void settle (juce::Random& random, double seconds)
    {
        for (int i = 0; i < (int) (seconds * 100); ++i)
            block (random);
    }

    float matchDb() const { return processor.io.measuredMatchDb(); }

    LouderProcessor processor;
};
} // namespace

TEST (GainMatch, CorrectsALouderPluginBackToTheInputLoudness)
{
    LouderByFactor plugin (2.0f);
    juce::Random random (3);
    plugin.settle (random, 6.0);
    // Doubling the signal raises it by 20 log10(2) = 6.02 dB, so the match has to take the same
    // amount away.
    EXPECT_NEAR (plugin.matchDb(), -6.02f, 0.1f);
    EXPECT_NEAR (plugin.processor.io.shownMatchDb(), plugin.matchDb(), 1e-6f);

    // The output is now as loud as the input.
    juce::Random same (4);
    // Two generators with the same seed draw the same samples, so this is exactly what the plug-in
    // receives below.
    auto input = noise (2, 480, same);
    juce::Random again (4);
    auto output = plugin.block (again);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (output) / rms (input)), 0.0, 0.3);
}

TEST (GainMatch, InputGainUnderTheMatchLeavesTheLoudness)
{
    LouderByFactor plugin (1.0f);
    juce::Random random (5);
    plugin.settle (random, 5.0);
    const double before = rms (plugin.block (random));

    plugin.processor.set (family::ids::inGain, 6.0f);
    plugin.settle (random, 5.0);
    const double after = rms (plugin.block (random));
    // The two blocks are different stretches of noise, so their loudness differs a little even
    // under a perfect match; the tolerance leaves room for that.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (after / before), 0.0, 0.3);
    // The processing itself changes nothing here, so -6 dB shows that the match compares with the
    // signal before the input gain.
    EXPECT_NEAR (plugin.matchDb(), -6.0f, 0.1f);
}

TEST (GainMatch, NeverGoesBeyondTwentyFourDecibels)
{
    // A factor of 100 is +40 dB and 0.01 is -40 dB, so a full correction would need 40 dB either
    // way and the limit must cut it to 24.
    for (const float factor : { 100.0f, 0.01f })
    {
        LouderByFactor plugin (factor);
        juce::Random random (6);
        plugin.settle (random, 6.0);
        EXPECT_NEAR (std::abs (plugin.matchDb()), 24.0f, 0.01f) << factor;
        EXPECT_LE (std::abs (plugin.matchDb()), 24.0f);
    }
}

TEST (GainMatch, HoldsDuringSilence)
{
    LouderByFactor plugin (2.0f);
    juce::Random random (7);
    plugin.settle (random, 6.0);
    const float settled = plugin.matchDb();
    for (int i = 0; i < 200; ++i)
        plugin.block (random, 0.0f);
    // Two seconds of silence must not move the match by even one float step, hence the exact
    // comparison.
    EXPECT_EQ (plugin.matchDb(), settled);
}

// Switched off, the match is still measured, so it is ready when switched on; a plug-in
// without the parameter can never apply it, and the stage then leaves the measurement out.
TEST (GainMatch, IsMeasuredWhenSwitchedOffButNeverApplied)
{
    for (const bool withMatch : { true, false })
    {
        SCOPED_TRACE (withMatch ? "switched off" : "no parameter");
        BoundStage s (withMatch);
        juce::Random random (8);
        for (int i = 0; i < 300; ++i)
        {
            auto b = noise (2, 480, random);
            const juce::AudioBuffer<float> input (b);
            s.run (b, [&] { b.applyGain (2.0f); });
            // Both gains are at 0 dB, so plain doubling in each block proves that no correction
            // gets in, also after the measurement has settled.
            ASSERT_FLOAT_EQ (b.getSample (0, 7), 2.0f * input.getSample (0, 7));
        }
        EXPECT_NEAR (s.stage.measuredMatchDb(), withMatch ? -6.02f : 0.0f, 0.2f);
        EXPECT_EQ (s.stage.shownMatchDb(), 0.0f);
    }
}

//==============================================================================
namespace
{
// Gain in decibels of a second-order filter at one frequency, found by evaluating its transfer
// function on the unit circle. The coefficients come as b0, b1, b2, a1, a2, with a0 taken as 1.
double magnitudeDb (const std::array<double, 5>& c, double frequency, double sampleRate)
{
    // Holds the one-sample delay, z to the power -1, so the polynomials below use its rising
    // powers.
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto h = (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

std::array<double, 5> asArray (const family::Weigher::Coefficients& c) { return { c.b0, c.b1, c.b2, c.a1, c.a2 }; }
} // namespace

TEST (Weigher, ReproducesTheKWeightingFilterAtFortyEightKilohertz)
{
    family::Weigher weigher;
    juce::AudioBuffer<float> block (1, 1);
    block.clear();
    // The returned power is not needed. The call tells the weigher its rate before the
    // coefficients are read, and one silent sample is enough for that.
    weigher.power (block, rate);

    // The published 48 kHz pre-filter and RLB high-pass of ITU-R BS.1770.
    const std::array<double, 5> shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                        0.73248077421585 };
    const std::array<double, 5> highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    const auto stage1 = asArray (weigher.stage1), stage2 = asArray (weigher.stage2);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (stage1[(size_t) i], shelf[(size_t) i], 1e-6) << i;
    // Starts at 3 to compare just a1 and a2, because the numerator may differ by a constant
    // factor, checked next.
    for (int i = 3; i < 5; ++i)
        EXPECT_NEAR (stage2[(size_t) i], highPass[(size_t) i], 1e-6) << i;

    // The high-pass numerator is the published one times a constant.
    const double scale = stage2[0];
    EXPECT_NEAR (stage2[1], -2.0 * scale, 1e-12);
    EXPECT_NEAR (stage2[2], scale, 1e-12);
    EXPECT_NEAR (20.0 * std::log10 (scale), -0.0433, 0.001);

    for (const double f : { 20.0, 50.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const double ours = magnitudeDb (stage1, f, rate) + magnitudeDb (stage2, f, rate);
        // The constant of about -0.043 dB is added to the published response, so what remains is a
        // difference in shape alone.
        const double published =
            magnitudeDb (shelf, f, rate) + magnitudeDb (highPass, f, rate) + 20.0 * std::log10 (scale);
        EXPECT_NEAR (ours, published, 0.01) << f << " Hz";
    }
}

TEST (Weigher, MonoDividesByTheSampleCountAndStereoByTwiceIt)
{
    juce::Random random (9);
    const auto mono = noise (1, 4800, random);
    juce::AudioBuffer<float> stereo (2, 4800);
    // With the same signal in both channels the summed energy is twice the mono one, and dividing
    // by twice the sample count brings back the mono power.
    stereo.copyFrom (0, 0, mono, 0, 0, 4800);
    stereo.copyFrom (1, 0, mono, 0, 0, 4800);
    auto three = juce::AudioBuffer<float> (3, 4800);
    three.clear();
    three.copyFrom (0, 0, mono, 0, 0, 4800);
    three.copyFrom (1, 0, mono, 0, 0, 4800);
    three.copyFrom (2, 0, noise (1, 4800, random), 0, 0, 4800);

    // One weigher for each layout, because the filters keep their state between calls and a used
    // one would start differently.
    family::Weigher a, b, c;
    const double monoPower = a.power (mono, rate);
    EXPECT_GT (monoPower, 0.0);
    EXPECT_NEAR (b.power (stereo, rate), monoPower, 1e-12 * monoPower);
    EXPECT_NEAR (c.power (three, rate), monoPower, 1e-12 * monoPower); // a third channel is not counted
    // A buffer without channels must give 0 and not a division by zero.
    EXPECT_EQ (a.power (juce::AudioBuffer<float> (0, 64), rate), 0.0);
}

TEST (Weigher, SilenceAfterSoundLeavesNoSubnormalState)
{
    // Runs with the floating-point modes the test thread has: subnormals are not flushed.
    BoundStage s;
    juce::Random random (10);
    for (int i = 0; i < 20; ++i)
    {
        auto b = noise (2, 480, random);
        s.run (b, [] {});
    }
    // The states pass through the subnormal range a few seconds into the silence.
    int subnormal = 0;
    for (int i = 0; i < 1000; ++i)
    {
        auto b = constant (2, 480, 0.0f);
        s.run (b, [] {});
        for (const auto* weigher : { &s.stage.inputWeigher(), &s.stage.outputWeigher() })
            for (const auto* state : { &weigher->stage1State, &weigher->stage2State })
                for (const auto& channel : *state)
                    for (double value : channel)
                        subnormal += std::fpclassify (value) == FP_SUBNORMAL ? 1 : 0;
    }
    EXPECT_EQ (subnormal, 0);
}
