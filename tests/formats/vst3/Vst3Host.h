/*
 * Turns a VST3 bundle on disk into live component and controller pointers that a test calls
 * directly. LoadedBundle's constructor walks from the module's factory to the component, asks the
 * component for its controller's class, and connects the two; a step that fails ends the walk, so
 * ready() must be checked before the pointers are used. The host object is handed to both sides at
 * initialize, and Stream carries state bytes between calls. Host-side objects ignore reference
 * counts, so they must outlive the plug-in's use of them.
 */
#pragma once

// A host made of the VST3 interfaces alone, as the tests of the built bundle drive it: the
// bundle's library entered as a host enters it, a component and its controller connected.

#include <juce_core/juce_core.h>

// Has to come before the include below, which otherwise brings in the SDK's source files as well
// as its declarations.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include "support/PluginModule.h"

#include <cstring>
#include <vector>

namespace vst3_host
{
using namespace Steinberg;

// Reference counting for objects that live on the test's stack and outlive every use.
#define ZU_UNCOUNTED                                  \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

// Matches the one interface given and FUnknown; for others the pointer is nulled along with the
// error. No reference is added, since the objects that use this are uncounted.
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
        // Short reads succeed, so the caller has to look at `done`: with 10 bytes and position 8,
        // asking for 4 gives 2, and at the end 0. The subtraction is unsigned and needs position
        // to be no greater than the size.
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
        // Overwrites in place and grows only past the end: 4 bytes at position 8 of 10 make the
        // size 12, while 4 at position 0 leave it at 10.
        bytes.resize (std::max (bytes.size(), position + (std::size_t) count));
        std::memcpy (bytes.data() + position, from, (std::size_t) count);
        position += (std::size_t) count;
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 to, int32 mode, int64* result) override
    {
        // Any other mode counts from the start. The result is clamped to the bytes held: from the
        // end of 10, -4 gives 6 and +5 stays at 10.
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
    // Shared by read and write, so a stream just written must be rewound before it is read back.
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
        const char16_t text[] = u"ZU test host";
        // The size counts the terminating zero.
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }
};

// The bundle's library, entered as a host enters it, and its component and controller, connected.
class LoadedBundle
{
public:
    explicit LoadedBundle (const juce::File& bundle) : module (bundle)
    {
        using GetFactory = IPluginFactory*(PLUGIN_API*) ();
        auto getFactory = reinterpret_cast<GetFactory> (module.function ("GetPluginFactory"));
        // The order matters: the factory function is called only once the module is entered and
        // the symbol found.
        if (! module.entered() || getFactory == nullptr || (factory = getFactory()) == nullptr)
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
        // Each successful query adds a reference, which the destructor releases.
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    // Undoes the constructor from whatever point it reached, hence the null checks: disconnect
    // first, then the controller, the component and the factory last.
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
    }

    // The connection points are queried last, so both being set means that every earlier step
    // succeeded.
    bool ready() const { return controllerPoint != nullptr && componentPoint != nullptr; }

    // Declared before the module so that it is destroyed after it; both outlive the releases in
    // the destructor's body.
    HostApplication host;
    testing_support::PluginModule module;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace vst3_host
