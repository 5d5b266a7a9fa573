#pragma once

#include <juce_core/juce_core.h>

namespace family
{
// The folders the kit keeps a Windows user's files in: the application-data folder (settings)
// and the documents folder (presets). They are the system's own for this user, which do not
// follow the environment, except in a process whose ZU_USER_FOLDERS names an absolute folder:
// there they are its AppData\Roaming and Documents, as in a user's profile. That is how test
// processes each get folders of their own, as HOME gives them on Linux, for the programs and
// plug-ins they start too. Elsewhere the framework's folders, which follow HOME.
juce::File userApplicationDataFolder();
juce::File userDocumentsFolder();
} // namespace family
