/*
 * Gives a test process, or a single test, a home of its own: a uniquely named folder under the
 * system's temporary folder, with the environment pointed at it. The plain function leaves the
 * variables changed, while the scoped class keeps the old values and puts them back. The variables
 * belong to the whole process, so scopes have to nest, not overlap.
 */
#include "support/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <cerrno>
#include <direct.h>
#endif

namespace testing_support
{
namespace
{
#if defined(_WIN32)
// A folder of a new name: _mkdir fails on one that exists, so two processes never share one.
std::string madeFolder (const std::string& stem)
{
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto path = stem + "-" + juce::String::toHexString (random.nextInt64()).toStdString();
        if (_mkdir (path.c_str()) == 0)
            return path;
        // Only a name already taken is worth another try; any other error would come back each
        // time.
        if (errno != EEXIST)
            break;
    }
    std::perror ("_mkdir");
    std::abort();
}
#else
std::string madeFolder (const std::string& stem)
{
    std::string pattern = stem + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer, and
    // `pattern` then holds the new folder's path.
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }
    return pattern;
}
#endif
} // namespace

void setVariable (const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s (name, value);
#else
    setenv (name, value, 1);
#endif
}

void unsetVariable (const char* name)
{
#if defined(_WIN32)
    _putenv_s (name, ""); // an empty value removes it there
#else
    unsetenv (name);
#endif
}

juce::File makeTemporaryHome (const char* prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto home = madeFolder (temp.getChildFile (prefix).getFullPathName().toStdString());
    setVariable ("HOME", home.c_str());
    // Settings go to $XDG_CONFIG_HOME when it is set: inside the temporary home, as ~/.config.
    unsetVariable ("XDG_CONFIG_HOME");
#if defined(_WIN32)
    setVariable ("ZU_USER_FOLDERS", home.c_str());
#endif
    return juce::File (home);
}

juce::File userPresetsIn (const juce::File& home)
{
#if defined(_WIN32)
    return home.getChildFile ("Documents").getChildFile ("VST3 Presets");
#else
    return home.getChildFile (".vst3").getChildFile ("presets");
#endif
}

// The saved variables are declared before `home`, so they are read before makeTemporaryHome
// changes them.
ScopedTemporaryHome::ScopedTemporaryHome (const char* prefix) : home (makeTemporaryHome (prefix)) {}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    home.deleteRecursively();
    restore ("HOME", home0);
    restore ("XDG_CONFIG_HOME", configHome0);
    restore ("ZU_USER_FOLDERS", userFolders0);
}

ScopedTemporaryHome::Variable ScopedTemporaryHome::read (const char* name)
{
    const char* value = std::getenv (name);
    // The flag keeps a variable that was unset apart from one set to an empty text, so that
    // restore() can remove the first.
    return { value != nullptr, value != nullptr ? value : "" };
}

void ScopedTemporaryHome::restore (const char* name, const Variable& variable)
{
    if (variable.set)
        setVariable (name, variable.value.c_str());
    else
        unsetVariable (name);
}
} // namespace testing_support
