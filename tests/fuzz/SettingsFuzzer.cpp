// Arbitrary bytes as the shared settings file, the older file, or both, read by every reader of
// the settings and then switched: the readers run below the processor, so each input costs
// little more than its file writes.
#include "FuzzSupport.h"
#include "family/state/Settings.h"
#include "family/state/ThemeState.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    const auto shared = family::settingsFile (family::sharedSettingsOptions());
    const auto older = family::settingsFile (family::olderSettingsOptions());
    shared.deleteFile();
    older.deleteFile();

    // The first byte picks the file or files and what to switch; the rest is their content.
    const auto* content = data + 1;
    const size_t length = size - 1;
    for (const auto& [file, wanted] : { std::pair (shared, (data[0] & 1) != 0), std::pair (older, (data[0] & 2) != 0) })
        if (wanted)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithData (content, length);
        }

    family::ThemeState theme;
    (void) theme.isDark();
    (void) family::truePeakPreferred();
    (void) family::readSetting (family::sharedSettingsOptions(), "scale", 1.0);
    (void) family::helpOn();
    if ((data[0] & 4) != 0)
        theme.toggle();
    if ((data[0] & 8) != 0)
        family::writeSetting (family::sharedSettingsOptions(), "scale", 1.5);
    return 0;
}
