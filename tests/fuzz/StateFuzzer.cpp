// Arbitrary bytes as a saved state: restore them, play a block, save again, and the saved
// state must restore to the same values, every one a number. The same bytes as text typed into
// every parameter (as hosts and gain boxes hand it over) must read as a number too. One processor and one copy serve
// the whole run; each input starts them from the same fresh state, so an input behaves the same alone or in a run.
#include "FuzzSupport.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "family/state/TextCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double rate = 8000.0; // keeps the lines short, so a fresh start is quick
constexpr int block = 256;

struct Processors
{
    Processors()
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        freshState = processor.parameters.copyState();
    }

    // Back to the values of a new instance (without parsing a document: the tree is kept), and
    // the processor that plays back to silence.
    void restart()
    {
        for (auto* p : { &processor, &copy })
        {
            p->parameters.replaceState (freshState.createCopy());
            p->theme.restoreFrom (freshState);
        }
        processor.prepareToPlay (rate, block);
    }

    EchoAudioProcessor processor, copy;
    juce::ValueTree freshState;
};

Processors* processors = nullptr;

// Half the inputs are wrapped in the state envelope, so the XML and the tree get fuzzed too.
juce::MemoryBlock stateBytes (const std::uint8_t* data, size_t size)
{
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryBlock wrapped;
        juce::MemoryOutputStream out (wrapped, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) size - 1);
        out.write (data + 1, size - 1);
        out.writeByte (0);
        return wrapped;
    }
    return { data, size };
}

float raw (EchoAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

void playOneBlock (EchoAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
        buffer.setSample (ch, 0, 0.9f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing();
    processors = new Processors(); // lives as long as the process, like the framework
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    processors->restart();
    auto& processor = processors->processor;
    auto& copy = processors->copy;

    // Hosts hand over text as strings, always well-formed; the framework's strings trust that.
    const auto* text = reinterpret_cast<const char*> (data);
    if (family::isWellFormedUtf8 (text, (int) size))
    {
        const auto typed = juce::String::fromUTF8 (text, (int) size);
        for (auto* parameter : processor.getParameters())
            if (! std::isfinite (parameter->getValueForText (typed)))
                std::abort();
    }

    const auto bytes = stateBytes (data, size);
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    playOneBlock (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const auto& parameter : params::table)
        if (! std::isfinite (raw (processor, parameter.id))
            || raw (copy, parameter.id) != raw (processor, parameter.id))
        {
            std::fprintf (
                stderr, "\"%s\" was %g, restored as %g from %s\n", parameter.id, raw (processor, parameter.id),
                raw (copy, parameter.id),
                juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                    .toRawUTF8());
            std::abort();
        }
    return 0;
}
