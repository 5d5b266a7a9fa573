#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace testing_support
{
// Sets or removes an environment variable of this process, for what it starts too.
void setVariable (const char* name, const char* value);
void unsetVariable (const char* name);

// Makes a new, empty folder that no other process can have chosen, points HOME at it (and, on
// Windows, where the system's user folders do not follow HOME, ZU_USER_FOLDERS: see
// family/state/UserFolders.h), so that the per-user settings and presets the plug-in reads and
// writes stay inside it, and returns it. Test processes started together (ctest -j) each get
// their own.
juce::File makeTemporaryHome (const char* prefix);

// Where VST3 hosts on this system look for a user's presets, in the home `home`: ~/.vst3/presets
// on Linux, Documents\VST3 Presets in the user's profile on Windows.
juce::File userPresetsIn (const juce::File& home);

// A temporary home for one test: made and set as HOME, then removed, and the home before it set
// again, so that the tests after it in the same process find theirs.
class ScopedTemporaryHome
{
public:
    explicit ScopedTemporaryHome (const char* prefix);
    ~ScopedTemporaryHome();
    ScopedTemporaryHome (const ScopedTemporaryHome&) = delete;
    ScopedTemporaryHome& operator= (const ScopedTemporaryHome&) = delete;

    const juce::File& folder() const noexcept { return home; }

private:
    struct Variable
    {
        bool set;
        std::string value;
    };
    static Variable read (const char* name);
    static void restore (const char* name, const Variable& variable);

    Variable home0 = read ("HOME"), configHome0 = read ("XDG_CONFIG_HOME"), userFolders0 = read ("ZU_USER_FOLDERS");
    juce::File home;
};
} // namespace testing_support
