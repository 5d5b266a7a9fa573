// The built VST3 bundle, driven through the VST3 interfaces themselves, as a host that holds its
// own lock across a state restore does: its component handler must not be called back while the
// controller restores its state, and must still be told afterwards to read the values again.

#include "formats/vst3/Vst3Host.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace Steinberg;
using namespace vst3_host;

namespace
{
// A host whose restartComponent takes the lock it holds while it restores a state, as some do: a
// call from the thread that holds it would wait for itself, and is counted instead; a call from
// another thread waits until the restore is over, as it would in such a host.
class LockingHandler : public Vst::IComponentHandler
{
public:
    ZU_UNCOUNTED
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        return answer<Vst::IComponentHandler> (this, wanted, object);
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (holder.load() == std::this_thread::get_id())
        {
            ++callsThatWouldDeadlock;
            return kResultOk;
        }
        const std::lock_guard<std::mutex> lock (processLock);
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++valueRestarts;
        return kResultOk;
    }

    // Holds the lock on this thread while `restore` runs.
    template <typename Restore>
    void whileLocked (Restore&& restore)
    {
        const std::lock_guard<std::mutex> lock (processLock);
        holder = std::this_thread::get_id();
        restore();
        holder = std::thread::id();
    }

    std::mutex processLock;
    std::atomic<std::thread::id> holder {};
    std::atomic<int> callsThatWouldDeadlock { 0 }, valueRestarts { 0 };
};

// Waits for `count` to rise. On Windows the plug-in's messages wait for the message loop of the
// thread that loaded it, as a host's main thread runs one: the wait runs it. On Linux the
// plug-in's own message thread serves them until a host's run loop takes over, so the wait only
// sleeps, and shows that the plug-in needs nothing of the host's for it.
bool waitFor (const std::atomic<int>& count, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (count.load() == 0 && std::chrono::steady_clock::now() < end)
    {
#if JUCE_WINDOWS
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
#else
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
#endif
    }
    return count.load() > 0;
}
} // namespace

// A preset load as a host does it: the component's state, then the controller's, with the host's
// lock held across both. A call back into the host in between would wait for that lock forever.
TEST (Vst3StateRestore, TellsTheHostToReadTheValuesOnlyAfterTheRestoreHasReturned)
{
    // Before the bundle: its controller lets go of the handler as the bundle closes.
    LockingHandler handler;
    LoadedBundle bundle { juce::File (ZU_BUNDLE_PATH) };
    ASSERT_TRUE (bundle.ready()) << "the bundle's component and controller did not load and connect";
    ASSERT_EQ (bundle.controller->setComponentHandler (&handler), kResultOk);

    Stream state;
    ASSERT_EQ (bundle.component->getState (&state), kResultOk);
    ASSERT_FALSE (state.bytes.empty());

    for (int load = 0; load < 3; ++load)
    {
        handler.valueRestarts = 0;
        handler.whileLocked (
            [&]
            {
                state.position = 0;
                EXPECT_EQ (bundle.component->setState (&state), kResultOk);
                state.position = 0;
                // (What it answers is the SDK's base class's "not implemented": hosts go on alike.)
                bundle.controller->setComponentState (&state);
            });

        EXPECT_EQ (handler.callsThatWouldDeadlock.load(), 0)
            << "load " << load << ": restartComponent inside the restore";
        EXPECT_TRUE (waitFor (handler.valueRestarts, std::chrono::seconds (10)))
            << "load " << load << ": the host was never told to read the restored values";
    }
}
