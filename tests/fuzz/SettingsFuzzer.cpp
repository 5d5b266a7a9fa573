// Arbitrary bytes as the shared settings file, the older file, or both, before a processor is
// built and prepared and the settings are read and switched.
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "family/Settings.h"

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

    const auto shared = ThemeState::options ("Fernhollow", "Plugins").getDefaultFile();
    const auto older = ThemeState::options ("Vexa", "Vexa").getDefaultFile();
    shared.deleteFile();
    older.deleteFile();

    // The first byte picks the file or files; the rest is their content.
    const auto* content = data + 1;
    const size_t length = size - 1;
    for (const auto& [file, wanted] : { std::pair (shared, (data[0] & 1) != 0), std::pair (older, (data[0] & 2) != 0) })
        if (wanted)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithData (content, length);
        }

    EchoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 128);
    (void) processor.ioDark();
    (void) family::helpOn();
    (void) family::truePeakPreferred();
    if ((data[0] & 4) != 0)
        processor.theme.toggle();
    return 0;
}
