// The audio thread against everything a host and an editor do at the same time from other
// threads: state saves and restores, automation, meter draining, the true-peak switch, and the
// theme switched and polled as editors do.
#include "ParameterIds.h"
#include "family/ui/ScalingEditor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace testing_support;

namespace
{
double secondsToRun()
{
    if (const char* text = std::getenv ("ZU_THREAD_SECONDS"))
        return std::max (0.1, std::atof (text));
    return 1.0;
}
} // namespace

TEST (Threads, AudioRunsWhileStateParametersAndMetersMoveElsewhere)
{
    auto p = makeProcessor (48000.0, 2, 1024);
    TempoPlayHead head (110.0);
    p->setPlayHead (&head);

    juce::MemoryBlock initialState;
    p->getStateInformation (initialState);

    std::atomic<bool> running { true };
    std::atomic<bool> nonFinite { false };
    std::atomic<long> blocks { 0 };

    std::thread audio (
        [&]
        {
            juce::Random random (1);
            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;
            while (running)
            {
                const int n = 1 + random.nextInt (1024);
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, random.nextFloat() - 0.5f);
                p->processBlock (block, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (! std::isfinite (block.getSample (ch, i)))
                            nonFinite = true;
                ++blocks;
            }
        });

    std::thread state (
        [&]
        {
            while (running)
            {
                juce::MemoryBlock saved;
                p->getStateInformation (saved);
                p->setStateInformation (saved.getData(), (int) saved.getSize());
                p->setStateInformation (initialState.getData(), (int) initialState.getSize());
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (2);
            while (running)
                for (auto* parameter : p->getParameters())
                    parameter->setValueNotifyingHost (random.nextFloat());
        });

    std::thread meters (
        [&]
        {
            bool truePeak = false;
            while (running)
            {
                for (auto* tap : { &p->io.inputTap(), &p->io.outputTap() })
                {
                    tap->peak[0].exchange (0.0f);
                    tap->peak[1].exchange (0.0f);
                    tap->samples.exchange (0);
                    tap->clip.exchange (false);
                    (void) tap->channels.load();
                }
                (void) p->io.shownMatchDb();
                (void) p->currentDelaySeconds.load();
                (void) p->currentBpm.load();
                (void) p->hostGivesTempo.load();
                p->io.setTruePeakMode (truePeak = ! truePeak);
                std::this_thread::yield();
            }
        });

    // This thread is the message thread: it keeps an editor open, switches the theme and does
    // what the editor's timers do (meters take their taps, everything repaints) until time is up.
    long themeSwitches = 0;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        auto& shell = dynamic_cast<family::ScalingEditor&> (*editor);
        juce::Image image (juce::Image::ARGB, shell.getWidth(), shell.getHeight(), true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (secondsToRun());
        // At least a few ticks however slow a checked build paints.
        for (int tick = 0; tick < 4 || std::chrono::steady_clock::now() < end; ++tick)
        {
            if (tick % 2 == 0)
            {
                p->theme.toggle();
                ++themeSwitches;
            }
            for (const bool output : { false, true })
                shell.getMeter (output)->refresh();
            juce::Graphics g (image);
            shell.paintEntireComponent (g, false);
        }
    }

    running = false;
    for (auto* t : { &audio, &state, &automation, &meters })
        t->join();
    EXPECT_GT (themeSwitches, 1);

    EXPECT_GT (blocks.load(), 10);
    EXPECT_FALSE (nonFinite.load());

    // Afterwards the state still round-trips intact.
    expectStateRoundTrips (*p);
}
