// The LV2 entry points driven in process: a run on silence, and the instance's message thread.
#include "formats/lv2/Lv2Plugin.h"
#include "formats/lv2/Lv2Ports.h"
#include "formats/lv2/UridMap.h"
#include "support/ThreadStatus.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <lv2/atom/atom.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// An instance made through the entry point, as a host makes it, with only the URID map.
struct Instance
{
    UridMap map;
    const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
    const LV2_Feature* features[2] { &mapFeature, nullptr };
    const LV2_Descriptor* descriptor = lv2_descriptor (0);
    LV2_Handle handle = descriptor->instantiate (descriptor, 48000.0, "", features);

    Instance() = default;
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;
    ~Instance() { cleanup(); }

    void cleanup()
    {
        if (handle != nullptr)
            descriptor->cleanup (std::exchange (handle, nullptr));
    }
};
} // namespace

// A fresh instance on silence, its ports at their defaults as a host sets them: asleep from the
// first block on, in and out of place.
TEST (Lv2Plugin, AFreshInstanceSleepsFromItsFirstSilentBlock)
{
    for (const bool inPlace : { false, true })
    {
        Instance instance;
        const auto* descriptor = instance.descriptor;
        auto* handle = instance.handle;
        ASSERT_NE (handle, nullptr);
        auto& plugin = *static_cast<lv2::Plugin*> (handle);

        std::vector<float> ports (lv2::numPorts);
        for (std::size_t i = 0; i < params::table.size(); ++i)
        {
            const auto p = lv2::controlPort (i);
            ports[p] = lv2::defaultPortValue (params::table[i]);
            descriptor->connect_port (handle, p, &ports[p]);
        }
        LV2_Atom_Sequence emptySequence {};
        emptySequence.atom.size = sizeof (LV2_Atom_Sequence_Body);
        descriptor->connect_port (handle, lv2::eventInput, &emptySequence);
        std::vector<std::vector<float>> audio (4, std::vector<float> (64, 0.0f));
        for (std::uint32_t c = 0; c < 4; ++c)
            descriptor->connect_port (handle, c, audio[inPlace ? c % 2 : c].data());
        descriptor->activate (handle);

        for (int block = 0; block < 20; ++block)
        {
            descriptor->run (handle, 64);
            EXPECT_TRUE (plugin.processor().loop.slept()) << "block " << block << (inPlace ? ", in place" : "");
        }
        descriptor->deactivate (handle);
    }
}

// An instance's message thread sleeps until a message comes (the framework's timers send a few a
// second at most), delivers it at once, and ends when the last instance goes.
TEST (Lv2Plugin, ItsMessageThreadWaitsForMessages)
{
    Instance instance;
    ASSERT_NE (instance.handle, nullptr);
    const std::string thread = "ZU messages";
    const auto wakes = [&] { return testing_support::timesWaited (thread); };
    ASSERT_GE (wakes(), 0) << "no thread named " << thread;

    const long before = wakes();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    // The framework's polling thread wakes about 470 times in that while; this one, for each message.
    EXPECT_LT (wakes() - before, 150) << "woken without messages";

    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync ([&] { delivered = true; });
    for (int waited = 0; waited < 5000 && ! delivered; waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_TRUE (delivered);

    instance.cleanup();
    EXPECT_TRUE (testing_support::goneWithin (thread, std::chrono::seconds (2))) << "still running";
}
