// Replaces the global allocation functions of this test binary so that any allocation made
// while the audio callback runs is counted.
#include "ParameterIds.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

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
void* realloc (void* p, size_t n)
{
    noteAllocation();
    return __libc_realloc (p, n);
}
void free (void* p) { __libc_free (p); }
}

void* operator new (size_t n)
{
    noteAllocation();
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n) { return operator new (n); }
void* operator new (size_t n, std::align_val_t a)
{
    noteAllocation();
    if (void* p = __libc_memalign ((size_t) a, n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n, std::align_val_t a) { return operator new (n, a); }
void* operator new (size_t n, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (n == 0 ? 1 : n); }
void* operator new[] (size_t n, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (n == 0 ? 1 : n); }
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
    juce::MidiBuffer midi;
    allocations = 0;
    counting = true;
    p.processBlock (buffer, midi);
    counting = false;
    return allocations.load();
}
} // namespace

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
                p->setPlayHead (&head);
                juce::AudioBuffer<float> buffer (channels, block);

                for (auto* parameter : p->getParameters())
                    for (const float value : { 0.0f, 0.37f, 1.0f })
                    {
                        parameter->setValueNotifyingHost (value);
                        p->io.truePeakMode = random.nextBool();
                        if (random.nextInt (4) == 0)
                            p->getBypassParameter()->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
                        p->parameters.getParameter (ids::inGain)->setValueNotifyingHost (random.nextFloat());
                        p->parameters.getParameter (ids::outGain)->setValueNotifyingHost (random.nextFloat());
                        head.bpm = random.nextBool() ? std::optional<double> (40.0 + random.nextInt (200)) : std::nullopt;
                        for (int ch = 0; ch < channels; ++ch)
                            for (int i = 0; i < block; ++i)
                                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                        total += allocationsDuring (*p, buffer);
                        ++blocks;
                    }
            }
    EXPECT_EQ (total, 0) << "over " << blocks << " blocks";
}
