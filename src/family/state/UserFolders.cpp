#include "family/state/UserFolders.h"

namespace family
{
namespace
{
// The profile that stands in for the user's, or none.
juce::File chosenProfile()
{
#if JUCE_WINDOWS
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("ZU_USER_FOLDERS", {});
    // A relative path is ignored, since juce::File expects an absolute one.
    if (juce::File::isAbsolutePath (chosen))
        return juce::File (chosen);
#endif
    return {};
}
} // namespace

juce::File userApplicationDataFolder()
{
    const auto profile = chosenProfile();
    // Only builds the path, creating nothing: D:\t gives D:\t\AppData\Roaming even when absent.
    return profile != juce::File() ? profile.getChildFile ("AppData").getChildFile ("Roaming")
                                   : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File userDocumentsFolder()
{
    const auto profile = chosenProfile();
    return profile != juce::File() ? profile.getChildFile ("Documents")
                                   : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace family
