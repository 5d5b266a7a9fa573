/*
 * Finds a plug-in library inside its bundle, loads it, calls its entry function and later its exit
 * function, through one set of helpers chosen per system at compile time. The library handle and
 * the entered flag are the whole state: the exit function is called only after a successful entry
 * and at most once, and the library is closed only by an explicit unload.
 */
#include "support/PluginModule.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testing_support
{
namespace
{
#if defined(_WIN32)
const char* const platformFolder = "Contents/x86_64-win";
const char* const libraryExtension = ".vst3";

void* open (const juce::File& file) { return (void*) LoadLibraryW (file.getFullPathName().toWideCharPointer()); }
void* symbol (void* library, const char* name) { return (void*) GetProcAddress ((HMODULE) library, name); }
void close (void* library) { FreeLibrary ((HMODULE) library); }
juce::String lastError() { return "Windows error " + juce::String ((int) GetLastError()); }

bool enterModule (void* library)
{
    using Entry = bool (*)();
    const auto entry = reinterpret_cast<Entry> (symbol (library, "InitDll"));
    return entry != nullptr && entry();
}

const char* const exitName = "ExitDll";
#else
const char* const platformFolder = "Contents/x86_64-linux";
const char* const libraryExtension = ".so";

void* open (const juce::File& file) { return dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL); }
void* symbol (void* library, const char* name) { return dlsym (library, name); }
void close (void* library) { dlclose (library); }
juce::String lastError()
{
    // dlerror clears the message as it returns it, so it is called once and the result kept.
    const char* text = dlerror();
    return text != nullptr ? juce::String (text) : juce::String();
}

bool enterModule (void* library)
{
    using Entry = bool (*) (void*);
    const auto entry = reinterpret_cast<Entry> (symbol (library, "ModuleEntry"));
    return entry != nullptr && entry (library);
}

const char* const exitName = "ModuleExit";
#endif
} // namespace

PluginModule::PluginModule (const juce::File& bundle)
{
    // On Linux a bundle Echo.vst3 gives Echo.vst3/Contents/x86_64-linux/Echo.so.
    const auto file =
        bundle.getChildFile (platformFolder).getChildFile (bundle.getFileNameWithoutExtension() + libraryExtension);
    library = open (file);
    if (library == nullptr)
        why = "cannot load " + file.getFullPathName() + ": " + lastError();
    else if (! (wasEntered = enterModule (library)))
        why = "the module's entry function is missing or failed: " + file.getFullPathName();
}

PluginModule::~PluginModule() { leave(); }

void* PluginModule::function (const char* name) const { return library != nullptr ? symbol (library, name) : nullptr; }

bool PluginModule::leave()
{
    if (! wasEntered)
        return false;
    // Cleared before the call, so that an exit function that is missing or fails is not tried
    // again by unload() or the destructor.
    wasEntered = false;
    using Exit = bool (*)();
    const auto exit = reinterpret_cast<Exit> (function (exitName));
    return exit != nullptr && exit();
}

void PluginModule::unload()
{
    // The exit function is code inside the library, so it has to run before the library is closed.
    leave();
    if (library != nullptr)
        close (library);
    library = nullptr;
}
} // namespace testing_support
