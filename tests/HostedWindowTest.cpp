// The editor in a real window: the built VST3 bundle loaded through the framework's VST3 hosting,
// its editor opened on an X display (Xvfb in the test run), resized by the host and closed,
// again and again while audio runs on another thread.
#include "BundleHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

namespace
{
// Hosts install an X error handler, as every toolkit does: without a window manager (as on a bare
// virtual display) the window-manager properties a window asks about do not exist, and Xlib's
// own handler would end the process over that. They are passed over instead.
int passOverXError (Display*, XErrorEvent*)
{
    return 0;
}

constexpr double rate = 48000.0;
constexpr int block = 256;

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

TEST (HostedWindow, OpensAtDesignSizeResizesInProportionAndSurvivesFiftyOpenings)
{
    XSetErrorHandler (passOverXError);
    juce::String error;
    auto plugin = host::loadBundle (juce::File (ZU_BUNDLE_PATH), rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (rate, block);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
            plugin->processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int opening = 0; opening < 50; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (opening == 0 ? 300 : 20);

        if (opening == 0)
        {
            EXPECT_EQ (editor->getWidth(), 828);
            EXPECT_EQ (editor->getHeight(), 598);
            // The host asks for a size out of shape; the editor answers with the one that keeps its
            // shape (the framework's VST3 wrapper lets the height lead).
            editor->setSize (1300, 897);
            pumpMessages (200);
            EXPECT_EQ (editor->getWidth(), 1242);
            EXPECT_EQ (editor->getHeight(), 897);
            // Past the largest size: held at 250 %.
            editor->setSize (4000, 3000);
            pumpMessages (200);
            EXPECT_EQ (editor->getWidth(), 2070);
            EXPECT_EQ (editor->getHeight(), 1495);
            editor->setSize (1242, 897);
            pumpMessages (200);
            EXPECT_EQ (editor->getWidth(), 1242);
        }
        else
        {
            // Closed at 1.5 times its size, it opens there again.
            EXPECT_EQ (editor->getWidth(), 1242) << opening;
        }
        // The framework's hosting answers the window system's resize notes with calls it posts
        // for later, holding on to the window: let them run while the window still exists.
        pumpMessages (20);
        editor.reset();
        pumpMessages (5);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 50);
    plugin->releaseResources();
}
