// Arbitrary bytes as a saved state: restore them, play a block, save again, and the saved
// state must restore to the same values.
#include "FuzzSupport.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing();
    return 0;
}

namespace
{
// Half the inputs are wrapped in the state envelope, so the XML and the tree get fuzzed too.
juce::MemoryBlock stateBytes (const std::uint8_t* data, size_t size)
{
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) size - 1);
        out.write (data + 1, size - 1);
        out.writeByte (0);
        return block;
    }
    return { data, size };
}

float raw (EchoAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    EchoAudioProcessor processor;
    // A low rate keeps the lines short, so each run is quick.
    processor.setRateAndBufferSizeDetails (8000.0, 256);
    processor.prepareToPlay (8000.0, 256);

    const auto bytes = stateBytes (data, size);
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, i == 0 ? 0.9f : 0.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                std::abort();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EchoAudioProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const char* id : ids::all)
        if (raw (copy, id) != raw (processor, id))
        {
            std::fprintf (stderr, "\"%s\" was %g, restored as %g from %s\n", id, raw (processor, id), raw (copy, id),
                          juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9).toRawUTF8());
            std::abort();
        }
    return 0;
}
