// Arbitrary bytes as a WAV file, as the renderer meets one: decoding never reads outside the
// bytes, never holds more frames than they can, and a refusal always says why.
#include "FuzzSupport.h"
#include "WavInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String error;
    const auto input = decodeWav (data, size, "input.wav", error);
    if (! input.has_value())
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const auto& audio = input->audio;
    if (audio.getNumChannels() < 1 || audio.getNumChannels() > 2 || input->rate < lowestInputRate
        || input->rate > highestInputRate
        || (std::size_t) audio.getNumSamples() * (std::size_t) audio.getNumChannels() > size
        || input->framesDeclared < audio.getNumSamples())
        std::abort();
    return 0;
}
