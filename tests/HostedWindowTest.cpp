// The editor in a real window: the built VST3 bundle loaded through the framework's VST3 hosting,
// its editor opened on an X display (Xvfb in the test run), resized by the host and closed,
// again and again while audio runs on another thread.
#include "BundleHost.h"
#include "support/ThreadStatus.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Hosts install an X error handler, as every toolkit does: without a window manager (as on a bare
// virtual display) the window-manager properties a window asks about do not exist, and Xlib's
// own handler would end the process over that. They are passed over instead.
int passOverXError (Display*, XErrorEvent*) { return 0; }

constexpr double rate = 48000.0;
constexpr int block = 256;

// Runs the message loop until `done` says yes, for at most five seconds; says whether it did.
template <typename Condition>
bool pumpUntil (Condition done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

// Runs every message posted so far: a message posted now runs after all of them.
bool drainMessages()
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return pumpUntil ([ran] { return *ran; });
}

// The plug-in's window answers on the plug-in's own thread, so its resize notes can still be on
// their way after the queue ran dry, and each one posts a call that holds on to the hosting
// window. Before that window goes, the loop runs until a while has passed with the queue empty.
bool settle()
{
    for (int round = 0; round < 4; ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
        if (! drainMessages())
            return false;
    }
    return true;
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
    std::thread audio (
        [&]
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
        ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));
        ASSERT_TRUE (drainMessages());

        if (opening == 0)
        {
            EXPECT_EQ (editor->getWidth(), 1262);
            EXPECT_EQ (editor->getHeight(), 598);
            // The host asks for a size out of shape; the editor answers with the one that keeps its
            // shape (too tall a size keeps the width asked), its height rounded up to a whole pixel
            // by the framework's VST3 view (616.006 becomes 617).
            const struct
            {
                int askedWidth, askedHeight, width, height;
            } sizes[] = { { 1300, 897, 1300, 617 },
                          { 4000, 3000, 3155, 1495 } /* held at 250 % */,
                          { 1300, 617, 1300, 617 } };
            for (const auto& size : sizes)
            {
                editor->setSize (size.askedWidth, size.askedHeight);
                EXPECT_TRUE (
                    pumpUntil ([&] { return editor->getWidth() == size.width && editor->getHeight() == size.height; }))
                    << "asked for " << size.askedWidth << " x " << size.askedHeight << ", got " << editor->getWidth()
                    << " x " << editor->getHeight();
            }
        }
        else
        {
            // Sizes the host gave it are not the user's choice: it opens at the chosen 100 % again.
            EXPECT_EQ (editor->getWidth(), 1262) << opening;
        }
        // The framework's hosting answers the window system's resize notes with calls it posts
        // for later, holding on to the window: they all run while the window still exists.
        ASSERT_TRUE (settle());
        editor.reset();
        ASSERT_TRUE (drainMessages());
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 50);
    plugin->releaseResources();
}

TEST (HostedWindow, ItsMessageThreadWaitsUntilTheHostsLoopTakesOver)
{
    // The plug-in's messages go by a thread of its own until the host's loop takes them over,
    // when a window opens; that thread waits for messages (the framework's own asked for them a
    // thousand times a second).
    XSetErrorHandler (passOverXError);
    const std::string thread = "ZU messages";
    const auto wakes = [&] { return testing_support::timesWaited (thread); };
    juce::String error;
    auto plugin = host::loadBundle (juce::File (ZU_BUNDLE_PATH), rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_GE (wakes(), 0) << "no thread named " << thread;

    const long before = wakes();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    // The framework's polling thread wakes about 470 times in that while; this one, for each message.
    EXPECT_LT (wakes() - before, 150) << "woken without messages";

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));
        EXPECT_TRUE (testing_support::goneWithin (thread, std::chrono::seconds (2)))
            << "still running beside the host's loop";
        ASSERT_TRUE (settle());
        editor.reset();
        ASSERT_TRUE (settle());
    }
    EXPECT_GE (wakes(), 0) << "not running again once the window closed";
    plugin.reset();
    EXPECT_TRUE (testing_support::goneWithin (thread, std::chrono::seconds (2)))
        << "still running after the last instance";
}
