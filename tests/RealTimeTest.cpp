// Replaces the global allocation functions of this test binary so that any allocation made
// while the audio callback runs is counted.
#include "ParameterIds.h"
#include "Parameters.h"
#include "support/CountingAllocator.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Routes the C and C++ allocation functions through a per-thread counting switch and uses the
// count to test the echo processor. Most tests build a processor, set its parameters, fill a
// buffer with noise and hand it to allocationsDuring, which opens the counting window just around
// processBlock. They then check the count, the output samples or the contents of the delay lines.
// Random input comes from fixed seeds, and processing happens on the test's own thread, which is
// the one being counted.
extern "C"
{
    // These glibc entry points do the real work. The replacements cannot call malloc or free by
    // name, since those names now lead back to the replacements and the call would recurse without
    // end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
// Being thread-local, the switch limits the count to the thread that opened the window. Both
// variables have constant initial values, so they are valid even for allocations made before other
// statics are constructed.
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

// Runs inside malloc itself, so it must not allocate or call anything that does. Relaxed order is
// enough because the counter guards no other data.
void noteAllocation()
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

void testing_support::startCountingAllocations()
{
    // The counter is cleared before the switch goes on, so each window starts from zero.
    allocations = 0;
    counting = true;
}

long testing_support::stopCountingAllocations()
{
    counting = false;
    return allocations.load();
}

extern "C"
{
    void* malloc (size_t n)
    {
        noteAllocation();
        return __libc_malloc (n);
    }
    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }
    // Every realloc counts as one allocation, even if the block shrinks or stays where it is.
    void* realloc (void* p, size_t n)
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }
    // Releases are forwarded without being counted, so the totals speak of allocations only.
    void free (void* p) { __libc_free (p); }
}

void* operator new (size_t n)
{
    noteAllocation();
    // A request for zero bytes becomes one byte, because operator new must return a non-null
    // pointer while malloc (0) may return null, which would be taken here for exhausted memory.
    // Calling __libc_malloc directly also keeps one new from being counted twice.
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
// Counted once, inside the single-object form it calls.
void* operator new[] (size_t n) { return operator new (n); }
void* operator new (size_t n, std::align_val_t a)
{
    noteAllocation();
    // memalign takes the alignment first and the size second. Its blocks may be released by the
    // ordinary free, which is why the aligned deletes below need no special path.
    if (void* p = __libc_memalign ((size_t) a, n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n, std::align_val_t a) { return operator new (n, a); }
// Reports failure by returning null. It must not go through the throwing form, since an exception
// leaving a noexcept function ends the program.
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (size_t n, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (n == 0 ? 1 : n);
}
// All the delete forms can ignore size and alignment, as glibc's free finds the block from the
// pointer alone and accepts null.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

using namespace testing_support;

namespace
{
long allocationsDuring (EchoAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    // Constructed before the window opens and destroyed after it closes, so only processBlock is
    // measured. The buffer is processed in place, and callers that need just the audio ignore the
    // returned count.
    juce::MidiBuffer midi;
    startCountingAllocations();
    p.processBlock (buffer, midi);
    return stopCountingAllocations();
}
} // namespace

// Backs up the zero counts expected elsewhere: if the replacements were not in use, the counter
// would never move and those tests would pass without measuring anything.
TEST (RealTime, CountingSeesAnAllocation)
{
    counting = true;
    auto* p = new int (3);
    counting = false;
    delete p;
    EXPECT_GE (allocations.load(), 1);
}

TEST (RealTime, AudioCallbackNeverAllocates)
{
    juce::Random random (3);
    long total = 0;
    int blocks = 0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 1, 37, 512, 4096 })
            for (const int channels : { 1, 2 })
            {
                auto p = makeProcessor (rate, channels, block);
                TempoPlayHead head (128.0);
                // The processor holds a pointer to the play head, so later changes to head.bpm
                // need no second call.
                p->setPlayHead (&head);
                juce::AudioBuffer<float> buffer (channels, block);

                // Each parameter ends its turn at 1.0, so later ones are tried with the earlier
                // ones at their maximum, apart from bypass and the two gains, which are also
                // redrawn at random.
                for (auto* parameter : p->getParameters())
                    for (const float value : { 0.0f, 0.37f, 1.0f })
                    {
                        // Parameter changes happen outside the counting window, so whatever their
                        // listeners allocate here does not count against the callback.
                        parameter->setValueNotifyingHost (value);
                        p->io.setTruePeakMode (random.nextBool());
                        if (random.nextInt (4) == 0)
                            p->getBypassParameter()->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
                        p->parameters.getParameter (ids::inGain)->setValueNotifyingHost (random.nextFloat());
                        p->parameters.getParameter (ids::outGain)->setValueNotifyingHost (random.nextFloat());
                        // Gives either no tempo or a whole number from 40 to 239.
                        head.bpm =
                            random.nextBool() ? std::optional<double> (40.0 + random.nextInt (200)) : std::nullopt;
                        for (int ch = 0; ch < channels; ++ch)
                            for (int i = 0; i < block; ++i)
                                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                        total += allocationsDuring (*p, buffer);
                        ++blocks;
                    }
            }
    EXPECT_EQ (total, 0) << "over " << blocks << " blocks";
}

namespace
{
// True for an empty buffer, which the zero-length blocks below rely on.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level = 0.5f)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
}
} // namespace

TEST (HostMisbehaviour, OddBlocksAndRatesAreSurvivedWithoutAllocating)
{
    juce::Random random (17);
    for (const double rate : { 8000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = makeProcessor (rate, 2, 64);
        // setParameter takes values on the parameter's own scale, such as 5000 for the lowpass,
        // while setValueNotifyingHost takes 0 to 1.
        setParameter (*p, ids::feedback, 100.0f);
        setParameter (*p, ids::sync, 0.0f);
        for (const int length : { 0, 1, 64, 4096, 1, 0, 777 }) // 4096 and 777: larger than prepared
        {
            p->parameters.getParameter (ids::time)->setValueNotifyingHost (random.nextFloat());
            juce::AudioBuffer<float> buffer (2, length);
            fillNoise (buffer, random);
            EXPECT_EQ (allocationsDuring (*p, buffer), 0) << length;
            EXPECT_TRUE (allFinite (buffer)) << length;
        }
    }
}

TEST (HostMisbehaviour, PreparingAgainWhileATailRingsIsSafe)
{
    juce::Random random (18);
    auto p = makeProcessor (48000.0);
    setParameter (*p, ids::feedback, 100.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    for (const double rate : { 96000.0, 8000.0, 44100.0 })
    {
        // 50 blocks of 512 are 25600 samples, about half a second at the initial 48 kHz, so the
        // lines hold sound when the rate changes. The rate goes up first, then far down, then up
        // again.
        for (int i = 0; i < 50; ++i)
        {
            fillNoise (buffer, random);
            allocationsDuring (*p, buffer);
        }
        // Preparation is outside the window and may allocate; the very next block may not.
        p->prepareToPlay (rate, 512);
        fillNoise (buffer, random);
        EXPECT_EQ (allocationsDuring (*p, buffer), 0);
        EXPECT_TRUE (allFinite (buffer));
    }
}

TEST (HostMisbehaviour, ProcessingBeforePreparationPassesTheInput)
{
    EchoAudioProcessor p;
    juce::Random random (19);
    juce::AudioBuffer<float> buffer (2, 256);
    fillNoise (buffer, random);
    // A deep copy taken before processing, since processBlock overwrites its buffer. The
    // comparison is exact, with no tolerance.
    const juce::AudioBuffer<float> input (buffer);
    EXPECT_EQ (allocationsDuring (p, buffer), 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST (BadAudio, NonFiniteInputDoesNotPoisonTheLoop)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (const float value : bad)
        for (const float mode : { 0.0f, 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE (juce::String (value) + " in mode " + juce::String (mode));
            auto p = makeProcessor();
            setParameter (*p, ids::feedback, 100.0f);
            setParameter (*p, ids::stereo, mode);
            setParameter (*p, ids::highpass, 100.0f);
            setParameter (*p, ids::lowpass, 5000.0f);
            juce::Random random (20);
            juce::AudioBuffer<float> buffer (2, 512);
            fillNoise (buffer, random);
            // The two channels are hit at different positions. Output of this block is not
            // checked, only that of the blocks after it.
            buffer.setSample (0, 100, value);
            buffer.setSample (1, 300, value);
            allocationsDuring (*p, buffer);

            // From the next block on, and for longer than the longest line, all is finite again.
            for (int block = 0; block < 7 * 48000 / 512; ++block)
            {
                // The loop bound is integer arithmetic: 336000 / 512 gives 656 blocks, just under
                // seven seconds at 48 kHz.
                fillNoise (buffer, random);
                allocationsDuring (*p, buffer);
                ASSERT_TRUE (allFinite (buffer)) << "block " << block;
            }
            for (int line = 0; line < 2; ++line)
            {
                // Reads the stored samples directly, so a bad value left in a line is found even
                // if it never reached the output.
                const auto& l = p->engine.line (line);
                EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float x) { return std::isfinite (x); }));
            }
        }
}

// An infinite or not-a-number input sample neither holds the ducker down nor stops it, and the
// ducker, the motion, the drive, the diffusion and the freeze allocate nothing at any block
// length, while their amounts move and the freeze comes and goes.
TEST (BadAudio, NonFiniteInputLeavesTheAddedStagesWorking)
{
    auto p = makeProcessor (48000.0, 2, 4096);
    setParameter (*p, ids::feedback, 60.0f);
    setParameter (*p, ids::duck, 100.0f);
    setParameter (*p, ids::motion, 100.0f);
    juce::Random random (31);
    long allocated = 0;
    const auto play = [&] (double seconds, float level, bool moveAmounts)
    {
        // Counts samples, not blocks, so the last block may run up to 4095 samples past the
        // requested time. A failed ASSERT leaves only this lambda, not the whole test.
        for (int done = 0, n = 0; done < (int) (seconds * 48000.0); done += n)
        {
            const int lengths[] = { 1, 37, 512, 4096 };
            n = lengths[random.nextInt (4)];
            if (moveAmounts)
            {
                p->parameters.getParameter (ids::duck)->setValueNotifyingHost (random.nextFloat());
                p->parameters.getParameter (ids::motion)->setValueNotifyingHost (random.nextFloat());
                for (const char* id : { ids::drive, ids::diffusion, ids::freeze })
                    p->parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
            }
            juce::AudioBuffer<float> buffer (2, n);
            fillNoise (buffer, random, level);
            allocated += allocationsDuring (*p, buffer);
            ASSERT_TRUE (allFinite (buffer));
        }
    };

    play (1.0, 0.5f, true);
    // The random moves may have left these three anywhere, so they are set again before the ducker
    // is measured. Drive and diffusion keep their last random values.
    setParameter (*p, ids::freeze, 0.0f);
    setParameter (*p, ids::duck, 100.0f);
    setParameter (*p, ids::motion, 100.0f);
    juce::AudioBuffer<float> bad (2, 512);
    fillNoise (bad, random);
    bad.setSample (0, 100, std::numeric_limits<float>::infinity());
    bad.setSample (1, 200, std::numeric_limits<float>::quiet_NaN());
    allocated += allocationsDuring (*p, bad);

    play (1.0, 0.5f, false);
    EXPECT_NEAR (p->loop.getDucker().dipDb(), echo::Ducker::fullDepthDb, 1.0f); // sound ducks fully
    // The dip must be exactly 0 after one second of silence, not merely close to it.
    play (1.0, 0.0f, false);
    EXPECT_EQ (p->loop.getDucker().dipDb(), 0.0f); // and silence lets it go
    EXPECT_EQ (allocated, 0);
}

// A value that is not a number restarts the line it reached and nothing else: with the stereo
// routing the right line never hears the left input, so it must store exactly what it stores
// without the bad sample, whether the block glides (the first) or rests (a later one).
TEST (BadAudio, NotANumberRestartsOnlyItsOwnLine)
{
    for (const int poisonedBlock : { 0, 30 })
    {
        SCOPED_TRACE ("not a number in block " + juce::String (poisonedBlock));
        auto poisoned = makeProcessor();
        auto clean = makeProcessor();
        for (auto* p : { poisoned.get(), clean.get() })
        {
            setParameter (*p, ids::feedback, 100.0f);
            setParameter (*p, ids::stereo, 0.0f);
            setParameter (*p, ids::highpass, 100.0f);
            setParameter (*p, ids::lowpass, 5000.0f);
        }
        juce::Random random (21);
        juce::AudioBuffer<float> buffer (2, 512), cleanBuffer (2, 512);
        // Both cases run eleven blocks from the poisoned one onwards: 0 to 10, or 30 to 40.
        for (int block = 0; block <= poisonedBlock + 10; ++block)
        {
            fillNoise (buffer, random);
            // Copied before the bad sample is written, so the two inputs differ in that one sample
            // only.
            cleanBuffer.makeCopyOf (buffer);
            if (block == poisonedBlock)
                buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
            allocationsDuring (*poisoned, buffer);
            allocationsDuring (*clean, cleanBuffer);
        }
        const auto& left = poisoned->engine.line (0);
        EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return std::isfinite (x); }));
        // The left lines must differ, which shows that the bad sample had an effect and that the
        // match on the right is not trivial. std::equal needs the second line to be at least as
        // long as the first.
        EXPECT_FALSE (std::equal (left.begin(), left.end(), clean->engine.line (0).begin()));
        const auto& right = poisoned->engine.line (1);
        EXPECT_TRUE (std::equal (right.begin(), right.end(), clean->engine.line (1).begin()));
    }
}

TEST (BadAudio, LoudInputAtFullFeedbackStaysBounded)
{
    auto p = makeProcessor();
    setParameter (*p, ids::feedback, 100.0f);
    setParameter (*p, ids::mix, 50.0f);
    juce::Random random (21);
    // 24 dB is a gain of about 15.85, so the output limit below is about 16.85.
    const float loud = juce::Decibels::decibelsToGain (24.0f);
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int block = 0; block < 600; ++block) // 60 s
    {
        fillNoise (buffer, random, loud);
        allocationsDuring (*p, buffer);
        // Dry and wet gains are each at most 1 and the lines never reach full scale.
        ASSERT_LE (buffer.getMagnitude (0, 4800), loud + 1.0f);
    }
    for (int line = 0; line < 2; ++line)
    {
        const auto& l = p->engine.line (line);
        // Compares magnitudes so that a negative peak counts too; the line must not be empty, as
        // the result is dereferenced.
        const auto loudest =
            std::max_element (l.begin(), l.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_LE (std::abs (*loudest), 1.0f); // tanhf rounds to 1 for the loudest inputs
    }
}

// Random automation, block sizes, state saves and restores and rate changes, for as long as
// ZU_SOAK_SECONDS says (a few seconds by default).
TEST (Soak, RandomUseStaysFiniteAllocationFreeAndRoundTrips)
{
    const char* text = std::getenv ("ZU_SOAK_SECONDS");
    // Text that is not a number reads as 0 and is raised to 0.1 seconds.
    const double seconds = text != nullptr ? std::max (0.1, std::atof (text)) : 2.0;

    juce::Random random (23);
    auto p = makeProcessor (48000.0, 2, 512);
    TempoPlayHead head (120.0);
    p->setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 8192);
    long allocated = 0, blocks = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Of 100 draws, 0 and 1 prepare again, 2 to 4 save and restore, 5 to 29 move a parameter,
        // and the other 70 change nothing. A block is processed after each.
        const int action = random.nextInt (100);
        if (action < 2)
        {
            const double rates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
            p->prepareToPlay (rates[random.nextInt (5)], 1 + random.nextInt (4096));
        }
        else if (action < 5)
        {
            juce::MemoryBlock state;
            p->getStateInformation (state);
            p->setStateInformation (state.getData(), (int) state.getSize());
        }
        else if (action < 30)
        {
            // The index comes from the table's size, so the processor must have at least that many
            // parameters.
            p->getParameters()[random.nextInt ((int) params::table.size())]->setValueNotifyingHost (random.nextFloat());
            head.bpm = random.nextBool() ? std::optional<double> (5.0 + 600.0 * random.nextDouble()) : std::nullopt;
            p->io.setTruePeakMode (random.nextBool());
        }

        const int n = random.nextInt (8193);
        // Refers to the first n samples of the large buffer without copying. n runs from 0 to
        // 8192, while preparation asks for at most 4096, so oversized blocks occur as well.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        fillNoise (block, random);
        allocated += allocationsDuring (*p, block);
        ASSERT_TRUE (allFinite (block));
        ++blocks;
    }
    EXPECT_EQ (allocated, 0) << "over " << blocks << " blocks";

    expectStateRoundTrips (*p);
}
