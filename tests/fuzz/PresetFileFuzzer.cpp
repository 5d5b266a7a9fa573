// Arbitrary bytes as a VST3 preset file, as the preset bar and the renderer meet them in the
// user's folder: reading never reads outside the bytes, and whatever state it finds is written
// back into a file that reads as the same state. The same bytes listed from the folder are either
// left out or listed under a name.
#include "FuzzSupport.h"
#include "family/state/PresetFile.h"
#include "family/state/PresetLibrary.h"

#include <cstdlib>
#include <cstring>

namespace
{
const juce::String classId = "ABCDEF019182FAEB5A6F6C74446C7931";

// The framework's own comparison hands an empty block's null data to memcmp.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock file (data, size);
    juce::String error;
    if (const auto state = family::readVst3Preset (file, classId, error))
    {
        juce::String again;
        const auto reread = family::readVst3Preset (family::writeVst3Preset (classId, *state), classId, again);
        if (! reread.has_value() || ! sameBytes (*reread, *state))
            std::abort();
    }
    else if (error.isEmpty())
        std::abort(); // a refusal always says why

    const auto folder = fuzzHome().getChildFile ("presets");
    folder.createDirectory();
    folder.getChildFile ("Input.vstpreset").replaceWithData (data, size);
    const family::PresetLibrary library (folder, classId, "STATE");
    for (const auto& preset : library.list())
        if (preset.name.isEmpty())
            std::abort();
    return 0;
}
