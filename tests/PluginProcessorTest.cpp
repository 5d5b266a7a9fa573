/*
 * Checks the processor from the outside: what it saves and restores, how it reads numbers given as
 * text, and what its audio path gives out sample by sample. The state tests take a block, from a
 * real save or from hand-written XML put in JUCE's binary envelope, pass it to setStateInformation
 * and read the raw parameter values back. The audio tests run two processors on the same input, or
 * hold one against its own input or output, and ask for exact equality, so both sides need the
 * same settings and blocks in the same order. Random values come from fixed seeds, so a failure
 * repeats.
 */
#include "Parameters.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_support;

namespace
{
juce::MemoryBlock saved (EchoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Takes the XML back out of the binary envelope. The result is null when the block holds no such
// document, so a caller that is not sure of the block asserts on it first.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Puts hand-written XML in the envelope a real save has. The text must be well formed: parseXML
// gives null otherwise, and its result is dereferenced at once.
juce::MemoryBlock wrapped (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

void restore (EchoAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

class State : public ::testing::Test
{
protected:
    // Runs before the body of the test makes its processor, so that processor starts from cleared
    // settings, whatever an earlier test left in them.
    void SetUp() override { clearSettings(); }
};
} // namespace

TEST_F (State, FreshSaveListsEveryParameterAndNoTheme)
{
    EchoAudioProcessor p;
    auto xml = documentOf (saved (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    // One child per table entry and nothing else: an extra element would fail here even if it were
    // a PARAM.
    EXPECT_EQ (xml->getNumChildElements(), (int) params::table.size());
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");
    EXPECT_FALSE (xml->hasAttribute ("darkMode"));

    // The attribute is written once the theme has been toggled, so the same processor is saved a
    // second time and the two documents are compared.
    p.theme.toggle();
    xml = documentOf (saved (p));
    EXPECT_EQ (xml->getStringAttribute ("darkMode"), "1");
}

TEST_F (State, EnvelopeHasMagicLengthAndTrailingZero)
{
    EchoAudioProcessor p;
    const auto block = saved (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // Nine bytes belong to the envelope itself: four of magic, four of length and the closing
    // zero. A block no longer than that has no text, and the reads below rely on there being some.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length is put together byte by byte, lowest first, so the check does not depend on the
    // byte order of the machine: bytes 10 00 00 00 in hex give 16.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
        | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_TRUE (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, (int) length)
                     .startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE"));
}

TEST_F (State, RoundTripsEveryParameterExactly)
{
    EchoAudioProcessor source;
    juce::Random random (11);
    // setValueNotifyingHost takes a normalised value from 0 to 1, so one random draw suits every
    // parameter whatever its range, the switches and choices among them.
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    EchoAudioProcessor copy;
    // The comparison after this is exact, with no tolerance: the number written as text must read
    // back as the very same float.
    restore (copy, saved (source));
    for (const auto& parameter : params::table)
        EXPECT_EQ (rawValue (copy, parameter.id), rawValue (source, parameter.id)) << parameter.id;
}

TEST_F (State, LowerCaseRootRestoresAndOtherDocumentsAreIgnored)
{
    EchoAudioProcessor p;
    // The root is accepted in lower case as well as in the upper case that a save writes.
    restore (p, wrapped ("<state><PARAM id=\"feedback\" value=\"80\"/></state>"));
    EXPECT_EQ (rawValue (p, ids::feedback), 80.0f);

    // Taken with feedback at 80, while the rejected documents below carry 10. Comparing whole
    // saves catches a change to any parameter or attribute, not just to feedback.
    const auto before = saved (p);
    juce::Random random (5);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    // Half of a real save: the magic is right, but the text stops in the middle of the document,
    // short of what the length field says.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    // The size is given by hand because the literal contains zeros: four characters of magic and
    // five zero bytes make 9, an envelope with a length of zero.
    juce::MemoryBlock magicOnly ("VC2!\0\0\0\0\0", 9);

    // Each block goes wrong in its own way: another root name, no bytes at all, random bytes, a
    // cut-off document, an empty text, XML with no envelope round it, and an envelope whose text
    // is not UTF-8.
    const juce::MemoryBlock ignored[] = {
        wrapped ("<OTHER><PARAM id=\"feedback\" value=\"10\"/></OTHER>"),
        juce::MemoryBlock(),
        noise,
        truncated,
        magicOnly,
        juce::MemoryBlock ("<STATE><PARAM id=\"feedback\" value=\"10\"/></STATE>", 49),
        juce::MemoryBlock ("VC2!\x10\0\0\0<STATE a=\"\xff\xff\"/>\0", 25), // not UTF-8
    };
    for (const auto& block : ignored)
    {
        // One processor takes all the blocks in turn, so none of them may leave anything behind
        // for the next.
        restore (p, block);
        EXPECT_EQ (saved (p), before);
    }
    // A null pointer with size zero is a separate case from the empty MemoryBlock in the list, and
    // must change nothing either.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (saved (p), before);
}

TEST_F (State, MissingParameterKeepsItsValueAndIsSavedAgain)
{
    EchoAudioProcessor p;
    setParameter (p, ids::mix, 64.0f);
    restore (p, wrapped ("<STATE><PARAM id=\"feedback\" value=\"12\"/></STATE>"));

    EXPECT_EQ (rawValue (p, ids::mix), 64.0f);
    EXPECT_EQ (rawValue (p, ids::feedback), 12.0f);
    // The restored document had no entry for mix, so the save has to write one from the live value
    // instead of handing the old document back.
    auto xml = documentOf (saved (p));
    auto* mix = xml->getChildByAttribute ("id", "mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->getDoubleAttribute ("value"), 64.0);
}

// A state saved by 1.7.4 holds the twelve parameters it had and none of those added since: it
// loads with the ducker and the motion off, whatever they were, and sounds as it did.
TEST_F (State, AStateFromBeforeDuckAndMotionLoadsWithBothOff)
{
    const auto old = wrapped ("<STATE><PARAM id=\"sync\" value=\"0\"/><PARAM id=\"time\" value=\"80\"/>"
                              "<PARAM id=\"note\" value=\"5\"/><PARAM id=\"feedback\" value=\"60\"/>"
                              "<PARAM id=\"tone\" value=\"-20\"/><PARAM id=\"highpass\" value=\"120\"/>"
                              "<PARAM id=\"lowpass\" value=\"6000\"/><PARAM id=\"mix\" value=\"45\"/>"
                              "<PARAM id=\"stereo\" value=\"1\"/><PARAM id=\"inGain\" value=\"0\"/>"
                              "<PARAM id=\"outGain\" value=\"0\"/><PARAM id=\"bypass\" value=\"0\"/></STATE>");
    // Renders half a second at 48 kHz: 4800 samples of noise, then 19200 of silence, so the
    // repeats at 80 ms are compared as well as the direct sound. The random generator is made
    // inside, which gives both processors the same noise.
    const auto renderOf = [] (EchoAudioProcessor& p)
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        std::vector<std::vector<float>> x (2, std::vector<float> (24000, 0.0f));
        juce::Random random (9);
        for (auto& channel : x)
            for (size_t i = 0; i < 4800; ++i)
                channel[i] = random.nextFloat() - 0.5f;
        render (p, x);
        return x;
    };

    EchoAudioProcessor fresh, turnedUp;
    // Raised before the restore, so a zero afterwards must come from the restore itself. Duck and
    // motion are set to off when a state lacks them, unlike mix in the test above, which keeps its
    // value.
    setParameter (turnedUp, ids::duck, 70.0f);
    setParameter (turnedUp, ids::motion, 40.0f);
    restore (fresh, old);
    restore (turnedUp, old);
    for (auto* p : { &fresh, &turnedUp })
    {
        EXPECT_EQ (rawValue (*p, ids::duck), 0.0f);
        EXPECT_EQ (rawValue (*p, ids::motion), 0.0f);
        EXPECT_EQ (rawValue (*p, ids::feedback), 60.0f);
    }
    // Equal parameter values are not enough: the samples must match too, so nothing of the earlier
    // duck and motion settings may linger in the audio path.
    EXPECT_EQ (renderOf (turnedUp), renderOf (fresh));

    // A state that holds them keeps them.
    setParameter (fresh, ids::duck, 30.0f);
    setParameter (fresh, ids::motion, 20.0f);
    // Both values are zero in this processor by now, so 30 and 20 can only come from the saved
    // state.
    restore (turnedUp, saved (fresh));
    EXPECT_EQ (rawValue (turnedUp, ids::duck), 30.0f);
    EXPECT_EQ (rawValue (turnedUp, ids::motion), 20.0f);
}

TEST_F (State, OutOfRangeValuesAreClampedAndSnapped)
{
    EchoAudioProcessor p;
    restore (p,
             wrapped ("<STATE><PARAM id=\"time\" value=\"5000\"/><PARAM id=\"note\" value=\"20\"/>"
                      "<PARAM id=\"highpass\" value=\"-3\"/><PARAM id=\"feedback\" value=\"35.4\"/>"
                      "<PARAM id=\"lowpass\" value=\"123.456\"/><PARAM id=\"inGain\" value=\"99\"/></STATE>"));
    // Values past an end stop there: time 5000 at 2000, note 20 at the last choice 13, highpass -3
    // at 20, lowpass 123.456 at 500 and inGain 99 at 24. Feedback 35.4 lies inside its range and
    // is rounded to its whole step, 35.
    EXPECT_EQ (rawValue (p, ids::time), 2000.0f);
    EXPECT_EQ (rawValue (p, ids::note), 13.0f);
    EXPECT_EQ (rawValue (p, ids::highpass), 20.0f);
    EXPECT_EQ (rawValue (p, ids::feedback), 35.0f);
    EXPECT_EQ (rawValue (p, ids::lowpass), 500.0f);
    EXPECT_EQ (rawValue (p, ids::inGain), 24.0f);
}

// A project saved by a newer version, with a parameter this one does not know, keeps it through
// a save here, so opening it in the newer version again loses nothing.
TEST_F (State, ParametersFromANewerVersionSurviveASave)
{
    EchoAudioProcessor p;
    restore (p,
             wrapped ("<STATE futureFlag=\"7\"><PARAM id=\"mix\" value=\"40\"/>"
                      "<PARAM id=\"shimmer\" value=\"0.25\"/></STATE>"));
    EXPECT_EQ (rawValue (p, ids::mix), 40.0f);

    const auto xml = documentOf (saved (p));
    ASSERT_NE (xml, nullptr);
    const auto* future = xml->getChildByAttribute ("id", "shimmer");
    ASSERT_NE (future, nullptr);
    EXPECT_EQ (future->getStringAttribute ("value"), "0.25");
    EXPECT_EQ (xml->getStringAttribute ("futureFlag"), "7");
    // The extra one is shimmer. The document named only mix of the known parameters, yet the save
    // lists the whole table beside the unknown entry.
    EXPECT_EQ (xml->getNumChildElements(), (int) params::table.size() + 1);
}

TEST_F (State, SavedDarkThemeWinsOverTheSharedSetting)
{
    EchoAudioProcessor p;
    EXPECT_FALSE (p.ioDark());
    // The document has no PARAM children, so the theme has to be taken from the root's attribute
    // alone.
    restore (p, wrapped ("<STATE darkMode=\"1\"/>"));
    EXPECT_TRUE (p.ioDark());
}

TEST (Processor, OffersItsStageToTheKitWithoutGainMatch)
{
    EchoAudioProcessor p;
    EXPECT_FALSE (p.io.offersMatch());
    EXPECT_FALSE (p.ioHasMatch());
    EXPECT_STREQ (p.ioOutputId(), "outGain");
    // Addresses are compared, not values: the kit must be given the processor's own tree and
    // stage, since a copy would not follow later changes.
    EXPECT_EQ (&p.ioState(), &p.parameters);
    EXPECT_EQ (&p.ioStage(), &p.io);
}

TEST (Processor, ReportsNoLatencyAfterEveryPreparation)
{
    EchoAudioProcessor p;
    // Plants a latency first, so the zero below must be set by prepareToPlay and cannot be just
    // the initial value.
    p.setLatencySamples (128);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Processor, SingleProgramIgnoresChanges)
{
    EchoAudioProcessor p;
    // Index 3 lies outside the single program, and the rename is aimed at the one that exists.
    // Neither call may have an effect.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Mine");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (ProcessorStage, NeutralStageLeavesTheEchoOutputUntouched)
{
    for (const int channels : { 1, 2 })
    {
        // One processor runs the whole block, stage and echo, and its twin runs the echo alone
        // through processMain. As the samples must be equal, a neutral stage may not even round
        // them.
        auto withStage = makeProcessor (48000.0, channels);
        auto echoOnly = makeProcessor (48000.0, channels);
        juce::Random random (21);
        juce::MidiBuffer midi;
        for (int block = 0; block < 200; ++block)
        {
            if (block % 20 == 0)
                for (const auto& parameter : params::table)
                {
                    // The stage's own parameters stay neutral: the gains at 0 dB, the bypass off.
                    if (params::isStageParameter (parameter.id))
                        continue;
                    // Drawn once and given to both processors; a draw for each would set them
                    // apart. New values come every 20 blocks of 300 samples, which is 125 ms, so
                    // the settings also change while earlier sound is still in the echo.
                    const float value = random.nextFloat();
                    withStage->parameters.getParameter (parameter.id)->setValueNotifyingHost (value);
                    echoOnly->parameters.getParameter (parameter.id)->setValueNotifyingHost (value);
                }
            juce::AudioBuffer<float> a (channels, 300);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 300; ++i)
                    a.setSample (ch, i, random.nextFloat() - 0.5f);
            // Copied before processing, because processBlock writes its output over its input.
            juce::AudioBuffer<float> b (a);
            withStage->processBlock (a, midi);
            echoOnly->processMain (b, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block;
        }
        EXPECT_EQ (withStage->io.shownMatchDb(), 0.0f);
    }
}

TEST (ProcessorStage, BypassStopsTheEchoAndResumesItsTail)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = makeProcessor (48000.0, channels);
        // With sync off the delay follows the time knob: 100 ms is 4800 samples at 48 kHz, so the
        // 24000 samples rendered below span five delays of the impulse.
        setParameter (*p, ids::sync, 0.0f);
        setParameter (*p, ids::time, 100.0f);
        setParameter (*p, ids::feedback, 80.0f);
        auto ring = silence (channels, 24000);
        ring[0][0] = 0.5f;
        render (*p, ring);

        setParameter (*p, ids::bypass, 1.0f);
        // 384 samples are 8 ms at 48 kHz, the length of the fade. Exactly that much is rendered so
        // the bypass is complete before the write position is noted.
        auto fade = silence (channels, 384);
        render (*p, fade, 384);
        const int writePos = p->engine.getWritePos();

        // Fully bypassed: the input passes bit for bit and the echo is frozen.
        setParameter (*p, ids::time, 700.0f);
        juce::Random random (2);
        auto input = silence (channels, 4096);
        for (auto& ch : input)
            for (auto& x : ch)
                x = random.nextFloat() - 0.5f;
        auto output = input;
        // Clears what the ringing and the fade left in the meters, so that both peaks compared
        // below come from the bypassed input alone.
        for (auto* tap : { &p->io.inputTap(), &p->io.outputTap() })
            tap->peak[0] = 0.0f;
        render (*p, output);
        EXPECT_EQ (output, input);
        EXPECT_EQ (p->engine.getWritePos(), writePos);
        // The echo uses no delay now; the editor shows the one the time knob will give.
        EXPECT_TRUE (std::isnan (p->currentDelaySeconds.load()));
        EXPECT_FLOAT_EQ (p->shownDelaySeconds(), 0.7f);
        EXPECT_EQ (p->io.inputTap().peak[0].load(), p->io.outputTap().peak[0].load());

        // Back on: the tail that was ringing comes back within the 8 ms fade.
        setParameter (*p, ids::time, 100.0f);
        // The time is back at 100 ms before the bypass is lifted, so the echo reads the frozen
        // tail at the delay it was recorded with, not at the 700 ms set meanwhile.
        setParameter (*p, ids::bypass, 0.0f);
        auto back = silence (channels, 4800);
        render (*p, back);
        EXPECT_FLOAT_EQ (p->currentDelaySeconds.load(), 0.1f);
        // Index 383 is the last sample of the 384-sample fade. The input is silent here, so
        // anything but zero is the echo's tail.
        EXPECT_GT (std::abs (back[0][383]), 0.0f);
        float tail = 0.0f;
        for (float x : back[0])
            tail = std::max (tail, std::abs (x));
        EXPECT_GT (tail, 1e-3f);
    }
}

TEST (ProcessorStage, PreparedWhileBypassedPassesTheInputAtOnce)
{
    auto p = makeProcessor();
    setParameter (*p, ids::bypass, 1.0f);
    // The bypass is already on when the processor is prepared, so it must start fully bypassed. A
    // fade at the start would last about 353 samples at 44.1 kHz, and the two test samples, at 3
    // and 9, lie inside that.
    p->prepareToPlay (44100.0, 512);
    auto input = silence (2, 512);
    input[0][3] = 0.7f;
    input[1][9] = -0.2f;
    auto output = input;
    render (*p, output);
    EXPECT_EQ (output, input);
}

TEST (ProcessorStage, InputReadFromElsewhereSoundsAndMetersAsInputInTheBuffer)
{
    // The same blocks twice: input in the buffer, and input elsewhere with stale samples in the
    // buffer (the second channel, when there is one, is its own input). Noise, silence long enough
    // to sleep, a bypass on and off, and blocks that run past the end of the dry history's ring.
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto inBuffer = makeProcessor (48000.0, channels, 4096);
        auto fromElsewhere = makeProcessor (48000.0, channels, 4096);
        // With no feedback the echo dies out soon after the input stops, which lets both
        // processors fall asleep during the silent blocks.
        for (auto* p : { inBuffer.get(), fromElsewhere.get() })
            setParameter (*p, ids::feedback, 0.0f);
        juce::Random random (5);
        juce::MidiBuffer midi;
        for (int block = 0; block < 120; ++block)
        {
            // nextInt (4096) gives 0 to 4095, so lengths run from 1 to the 4096 the processors
            // were prepared for.
            const int length = 1 + random.nextInt (4096);
            // Blocks go in cycles of 40: noise in 0 to 9, silence in 10 to 39. Three cycles make
            // 120 blocks, so the test ends in silence, which the last check needs.
            const bool silent = block % 40 >= 10;
            // On at block 5 and off at block 7 of the cycle, both within the noise, so each fade
            // has a signal in which a difference would show.
            if (block % 40 == 5 || block % 40 == 7)
                for (auto* p : { inBuffer.get(), fromElsewhere.get() })
                    setParameter (*p, ids::bypass, block % 40 == 5 ? 1.0f : 0.0f);
            juce::AudioBuffer<float> input (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    input.setSample (ch, i, silent ? 0.0f : random.nextFloat() - 0.5f);

            juce::AudioBuffer<float> a (input);
            inBuffer->processBlock (a, midi);

            juce::AudioBuffer<float> b (channels, length);
            // The stale samples: were the first channel's 0.25 read as input, the output would
            // differ from the twin's. The fill has to come before the second channel's input is
            // copied in, or it would wipe it.
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.25f, length);
            // The second pointer stays null in mono. In stereo it points into the output buffer
            // itself, so one call covers a channel read from elsewhere and one processed in place.
            const float* inputs[] = { input.getReadPointer (0), nullptr };
            if (channels == 2)
            {
                b.copyFrom (1, 0, input, 1, 0, length);
                inputs[1] = b.getReadPointer (1);
            }
            fromElsewhere->processBlockFrom (inputs, b);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << ", channel " << ch;
            for (int ch = 0; ch < channels; ++ch)
            {
                // exchange reads the peak and sets it back to zero, so the next block's comparison
                // starts afresh.
                EXPECT_EQ (inBuffer->io.inputTap().peak[(size_t) ch].exchange (0.0f),
                           fromElsewhere->io.inputTap().peak[(size_t) ch].exchange (0.0f));
                EXPECT_EQ (inBuffer->io.outputTap().peak[(size_t) ch].exchange (0.0f),
                           fromElsewhere->io.outputTap().peak[(size_t) ch].exchange (0.0f));
            }
            // Checked after every block, so both must fall asleep and wake on the same one.
            EXPECT_EQ (inBuffer->loop.slept(), fromElsewhere->loop.slept());
        }
        // Makes sure sleep was reached at all; two processors that never slept would pass the
        // comparisons above as well.
        EXPECT_TRUE (fromElsewhere->loop.slept());
    }
}

// The echo finds the level of its output as it writes it, and the output meter takes that level
// without a read of its own: it must show each channel's peak of the block as it leaves, whichever
// path wrote it (steady, moving, asleep, ducked and wandering, a value that is not a number), for
// blocks of every length.
TEST (ProcessorStage, OutputMeterShowsThePeaksOfWhatLeaves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = makeProcessor (48000.0, channels, 4096);
        setParameter (*p, ids::sync, 0.0f);
        // 5 ms is 240 samples at 48 kHz. The block lengths used below, up to 70 and up to 700,
        // therefore fall on both sides of the delay.
        setParameter (*p, ids::time, 5.0f);
        setParameter (*p, ids::feedback, 70.0f);
        juce::Random random (11);
        juce::MidiBuffer midi;
        int block = 0;
        // Processes one block and compares the meter with a plain scan of what came out. It
        // captures the block counter by reference, so its messages carry the right number in both
        // loops below.
        const auto runAndCheck = [&] (juce::AudioBuffer<float>& buffer)
        {
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
            {
                float peak = 0.0f;
                // A comparison with a value that is not a number is false, so such a sample is
                // passed over and the expected peak stays a number.
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (const float m = std::abs (buffer.getSample (ch, i)); m > peak)
                        peak = m;
                ASSERT_EQ (p->io.outputTap().peak[(size_t) ch].exchange (0.0f), peak)
                    << "block " << block << " of " << buffer.getNumSamples() << ", channel " << ch;
            }
        };
        for (; block < 160; ++block)
        {
            // In each cycle of 40 blocks the first 20 are short, 1 to 70 samples, and the rest run
            // up to 700; the last 10 are silent.
            const int phase = block % 40;
            const int length = 1 + random.nextInt (phase < 20 ? 70 : 700);
            if (phase == 8) // the controls move for a few blocks
                setParameter (*p, ids::time, 5.0f + (float) random.nextInt (300));
            // Block 80 begins the third of four cycles, so every phase is run both without and
            // with the ducker and the motion.
            if (block == 80)
            {
                setParameter (*p, ids::duck, 60.0f);
                setParameter (*p, ids::motion, 80.0f);
            }
            // The second channel gets 0.3 of the first one's level, so peaks credited to the wrong
            // channel would not match.
            juce::AudioBuffer<float> buffer (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i,
                                      phase >= 30 ? 0.0f : (random.nextFloat() - 0.5f) * (ch == 0 ? 1.0f : 0.3f));
            if (block == 50)
                buffer.setSample (0, length / 2, nan);
            runAndCheck (buffer);
        }
        // Silence until the echo sleeps (the repeats cut short), and a block asleep.
        setParameter (*p, ids::feedback, 0.0f);
        // The limit keeps the loop from running for ever if the echo never sleeps: 2000 blocks of
        // 512 samples are about 21 seconds. The assertion after the loop tells which way it ended.
        for (const int end = block + 2000; block < end && ! p->loop.slept(); ++block)
        {
            juce::AudioBuffer<float> quiet (channels, 512);
            quiet.clear();
            runAndCheck (quiet);
        }
        ASSERT_TRUE (p->loop.slept());
        juce::AudioBuffer<float> asleep (channels, 32);
        asleep.clear();
        runAndCheck (asleep);
    }
}

TEST_F (State, RepeatedAttributesAreNotXmlAndRepeatedChildrenStillRoundTrip)
{
    EchoAudioProcessor p;
    const auto before = saved (p);
    // The envelope is written by hand here, because wrapped() goes through a parsed element, and
    // that cannot carry the same attribute twice.
    juce::MemoryBlock repeated;
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE><PARAM id=\"highpass\" value=\"50\" "
                             "value=\"0.0\"/></STATE>");
    juce::MemoryOutputStream out (repeated, false);
    out.write ("VC2!", 4);
    // writeInt stores the low byte first, as the length field needs. The count is in UTF-8 bytes,
    // not characters, and leaves out the closing zero.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    // The stream may grow the block beyond what was written; flush trims it to the real size,
    // which restore then passes on.
    out.flush();
    restore (p, repeated);
    EXPECT_EQ (saved (p), before);

    // Whatever a repeated child leaves the parameters at, the next save says so.
    restore (p, wrapped ("<STATE><PARAM id=\"mix\" value=\"10\"/><PARAM id=\"mix\" value=\"70\"/></STATE>"));
    // Does not settle whether 10 or 70 wins. It asks only that a second processor, given the save,
    // ends up where the first one is.
    EchoAudioProcessor copy;
    restore (copy, saved (p));
    for (const auto& parameter : params::table)
        EXPECT_EQ (rawValue (copy, parameter.id), rawValue (p, parameter.id)) << parameter.id;
}

// Numbers in a restored state are read by the kit's reader, whatever their size: a value past
// the range's end is clamped to it like any other, and text with no number at its start, like
// "nan", leaves the parameter where it was, as a value left out does.
TEST_F (State, NumbersOfAnySizeAreReadAndClamped)
{
    // The starting value of 3 dB tells the outcomes apart: 3 means left alone, 0 a number too
    // small to hold, and 24 or -24 a clamp. So "inf" counts as a number and " NaN" does not, and
    // "- 1" has none because of the space after its sign.
    const struct
    {
        const char* text;
        float inGain;
    } cases[] = {
        { "38.2999e9923706055", 24.0f },
        { "-1e9999999999", -24.0f },
        { "1e-9999999999", 0.0f },
        { "inf", 24.0f },
        { " 6.5 dB", 6.5f },
        { "abc", 3.0f },
        { "", 3.0f },
        { "- 1", 3.0f },
        { "-2147483648", -24.0f },
        { "1.5e1", 15.0f },
        { " NaN", 3.0f },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, so a value from the last one cannot pass for the result
        // of this one.
        EchoAudioProcessor p;
        setParameter (p, ids::inGain, 3.0f);
        restore (p, wrapped (juce::String ("<STATE><PARAM id=\"inGain\" value=\"") + c.text + "\"/></STATE>"));
        EXPECT_EQ (rawValue (p, ids::inGain), c.inGain) << c.text;
    }
    EchoAudioProcessor p;
    setParameter (p, ids::time, 500.0f);
    restore (p, wrapped ("<STATE><PARAM id=\"time\" value=\"slow\"/></STATE>"));
    EXPECT_EQ (rawValue (p, ids::time), 500.0f); // not the 1 ms a zero would clamp to
}

// The saved state that stopped the fuzzer, byte for byte as it found it.
TEST_F (State, TheFuzzersHugeExponentRestoresTheRestAsWritten)
{
    const auto file = juce::File (ZU_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/state/regression-huge-exponent.bin");
    juce::MemoryBlock block;
    // The bytes come from the source tree, so the test needs that file to stay at its path with
    // its content unchanged.
    ASSERT_TRUE (file.loadFileAsData (block));
    EchoAudioProcessor p;
    restore (p, block);
    EXPECT_EQ (rawValue (p, ids::inGain), 24.0f);
    EXPECT_EQ (rawValue (p, ids::bypass), 1.0f);
    EXPECT_EQ (rawValue (p, ids::highpass), 20.0f);
    EXPECT_EQ (rawValue (p, ids::lowpass), 771.0f);
    EXPECT_EQ (rawValue (p, ids::mix), 54.0f);
    EXPECT_EQ (rawValue (p, ids::feedback), params::defaultOf (ids::feedback));
}

// What a host's generic editor or a gain box hands a parameter as typed text, read without
// overflow: a number past the range's end is its end, text with no number (or "nan") is zero,
// a switch is on for any whole number but zero.
TEST (Processor, TypedTextReadsAnyNumberSafely)
{
    EchoAudioProcessor p;
    // Differs from a restore in one respect: text with no number gives zero instead of keeping the
    // old value. The zero is then clamped like any other number, which is why time ends at 1, the
    // start of its range, for an exponent too small to hold.
    const struct
    {
        const char* id;
        const char* text;
        float value;
    } cases[] = {
        { ids::inGain, "1e9999999999", 24.0f },
        { ids::inGain, "-38.2999e9923706055", -24.0f },
        { ids::inGain, "6.5 dB", 6.5f },
        { ids::inGain, "nan", 0.0f },
        { ids::outGain, "loud", 0.0f },
        { ids::time, "1e-9999999999", 1.0f },
        { ids::bypass, "-2147483648", 1.0f },
        { ids::bypass, "On", 1.0f },
        { ids::bypass, "0", 0.0f },
        { ids::bypass, "false", 0.0f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = p.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // getValueForText answers in the normalised range from 0 to 1 and convertFrom0to1 turns
        // that back into the parameter's unit: the top of the gain's range is 1 and reads as 24.
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.value) << c.id << " " << c.text;
    }
}
