#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// The built bundle's library, loaded and entered as a VST3 host on this system does: on Linux the
// shared object under Contents/x86_64-linux, entered with ModuleEntry and left with ModuleExit; on
// Windows the module under Contents/x86_64-win, entered with InitDll and left with ExitDll.
class PluginModule
{
public:
    // Loads and enters the module; `problem()` says why when it could not.
    explicit PluginModule (const juce::File& bundle);
    // Leaves the module once, if it was entered. The library itself stays loaded: its framework's
    // threads may still be winding down, and its factory may still be held.
    ~PluginModule();
    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    bool entered() const noexcept { return wasEntered; }
    const juce::String& problem() const noexcept { return why; }

    // The module's exported function of that name, or null.
    void* function (const char* name) const;

    // Leaves the module now (at most once); false when its exit function is missing or fails.
    bool leave();

    // Closes the library, for a test that checks the module unloads cleanly.
    void unload();

private:
    void* library = nullptr;
    bool wasEntered = false;
    juce::String why;
};
} // namespace testing_support
