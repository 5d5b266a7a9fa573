#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testing_support
{
// Sets a parameter of the processor in its own units (ms, %, Hz, dB, choice index).
inline void setParameter (EchoAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float rawValue (EchoAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// A processor prepared at a rate and layout, ready for blocks.
inline std::unique_ptr<EchoAudioProcessor> makeProcessor (double rate = 48000.0, int channels = 2, int block = 512)
{
    auto p = std::make_unique<EchoAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

// Runs a whole signal through processBlock in blocks; the signal is replaced by the output.
inline void render (EchoAudioProcessor& p, std::vector<std::vector<float>>& channels, int block = 512)
{
    const int length = (int) channels[0].size();
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        std::vector<float*> pointers;
        for (auto& c : channels)
            pointers.push_back (c.data() + start);
        juce::AudioBuffer<float> buffer (pointers.data(), (int) pointers.size(), n);
        p.processBlock (buffer, midi);
    }
}

// A fresh processor restored from this one's saved state; every parameter must come back.
inline void expectStateRoundTrips (EchoAudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EchoAudioProcessor copy;
    copy.setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& parameter : params::table)
        EXPECT_EQ (rawValue (copy, parameter.id), rawValue (p, parameter.id)) << parameter.id;
}

inline std::vector<std::vector<float>> silence (int channels, int length)
{
    return std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
}
} // namespace testing_support
