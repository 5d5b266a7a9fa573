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
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }
    setenv ("HOME", pattern.c_str(), 1);
    return juce::File (pattern);
}
} // namespace testing_support
