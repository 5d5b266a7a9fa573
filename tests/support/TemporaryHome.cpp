/*
 * Gives a process its own empty folder as HOME; the scoped form notes both environment variables
 * beforehand and puts them back in its destructor.
 */
#include "support/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support
{
juce::File makeTemporaryHome (const char* prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::string pattern = temp.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    // mkdtemp overwrites the X's in place, so from here on pattern holds the real path.
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }
    setenv ("HOME", pattern.c_str(), 1);
    // Settings go to $XDG_CONFIG_HOME when it is set: inside the temporary home, as ~/.config.
    unsetenv ("XDG_CONFIG_HOME");
    return juce::File (pattern);
}

// The header declares home0 and configHome0 before home, so they are read before makeTemporaryHome
// changes the environment; keep that order.
ScopedTemporaryHome::ScopedTemporaryHome (const char* prefix) : home (makeTemporaryHome (prefix)) {}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    home.deleteRecursively();
    restore ("HOME", home0);
    restore ("XDG_CONFIG_HOME", configHome0);
}

ScopedTemporaryHome::Variable ScopedTemporaryHome::read (const char* name)
{
    const char* value = std::getenv (name);
    return { value != nullptr, value != nullptr ? value : "" };
}

void ScopedTemporaryHome::restore (const char* name, const Variable& variable)
{
    // A variable that was unset is removed again, since set-but-empty is a different state.
    if (variable.set)
        setenv (name, variable.value.c_str(), 1);
    else
        unsetenv (name);
}
} // namespace testing_support
