// The built VST3 bundle, driven through the VST3 interfaces themselves, as a host that holds its
// own lock across a state restore does: its component handler must not be called back while the
// controller restores its state, and must still be told afterwards to read the values again.

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
// Reference counting for objects that live on the test's stack and outlive every use.
#define ZU_UNCOUNTED                                  \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

template <typename Interface>
tresult answer (Interface* self, const TUID wanted, void** object)
{
    if (FUnknownPrivate::iidEqual (wanted, Interface::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
    {
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

class Stream : public IBStream
{
public:
    ZU_UNCOUNTED
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        return answer<IBStream> (this, wanted, object);
    }

    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        const auto n = (int32) std::min<std::size_t> ((std::size_t) std::max (count, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (std::size_t) n);
        position += (std::size_t) n;
        if (done != nullptr)
            *done = n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
        const auto* from = static_cast<const char*> (buffer);
        bytes.resize (std::max (bytes.size(), position + (std::size_t) count));
        std::memcpy (bytes.data() + position, from, (std::size_t) count);
        position += (std::size_t) count;
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 to, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekCur ? (int64) position : mode == kIBSeekEnd ? (int64) bytes.size() : 0;
        position = (std::size_t) juce::jlimit<int64> (0, (int64) bytes.size(), base + to);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* at) override
    {
        *at = (int64) position;
        return kResultOk;
    }

    std::vector<char> bytes;
    std::size_t position = 0;
};

class HostApplication : public Vst::IHostApplication
{
public:
    ZU_UNCOUNTED
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        return answer<Vst::IHostApplication> (this, wanted, object);
    }
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Lock-holding test host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }
};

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

// The bundle's library, entered as a host enters it, and its component and controller, connected.
class LoadedBundle
{
public:
    explicit LoadedBundle (const juce::File& bundle)
    {
        const auto library =
            bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory*(PLUGIN_API*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module) || (factory = getFactory()) == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (&host) != kResultOk)
            return;
        TUID controllerClass;
        if (component->getControllerClassId (controllerClass) != kResultOk
            || factory->createInstance (controllerClass, Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller))
                != kResultOk
            || controller->initialize (&host) != kResultOk)
            return;
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~LoadedBundle()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* point : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        // The library stays loaded: its framework's threads may still be winding down.
        if (module != nullptr)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exit();
    }

    bool ready() const { return controllerPoint != nullptr && componentPoint != nullptr; }

    HostApplication host;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

bool waitFor (const std::atomic<int>& count, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (count.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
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
