#pragma once

#include "family/audio/IoHost.h"
#include "family/audio/IoIds.h"
#include "family/audio/IoStage.h"
#include "support/MinimalProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace testing_support
{
// The smallest plug-in of the family: the stage around no processing of its own, reachable
// through IoHost alone. It shows that the kit needs nothing of the echo, and it offers gain match
// when asked, which the echo does not.
class KitProcessor : public MinimalProcessor, public family::IoHost
{
public:
    explicit KitProcessor (bool withMatch)
        : MinimalProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, "STATE", layout (withMatch)), match (withMatch)
    {
        io.bindParameters (parameters.getRawParameterValue (family::ids::inGain),
                           parameters.getRawParameterValue ("level"),
                           parameters.getRawParameterValue (family::ids::gainMatch),
                           parameters.getRawParameterValue (family::ids::bypass));
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout (bool withMatch)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        const juce::NormalisableRange<float> decibels (-24.0f, 24.0f, 0.1f);
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { family::ids::inGain, 1 }, "Input Gain",
                                                            decibels, -6.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", decibels, 0.0f));
        if (withMatch)
            l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { family::ids::gainMatch, 1 },
                                                               "Gain Match", false));
        l.add (
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID { family::ids::bypass, 1 }, "Bypass", false));
        return l;
    }

    void set (const char* id, float value)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::AudioProcessorValueTreeState& ioState() override { return parameters; }
    family::IoStage& ioStage() override { return io; }
    const char* ioOutputId() const override { return "level"; }
    bool ioHasMatch() const override { return match; }
    bool ioDark() const override { return dark.load(); }

    const juce::String getName() const override { return "Kit"; }
    void prepareToPlay (double sampleRate, int) override { io.prepare (sampleRate); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        io.process (buffer, getMainBusNumInputChannels(), 0, [] {});
    }

    juce::AudioProcessorValueTreeState parameters;
    family::IoStage io;
    std::atomic<bool> dark { false };
    const bool match;
};

// The component drawn into an image of its own size, as the screen would show it.
inline juce::Image snapshot (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// A mouse event at a point of `component`, as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> at,
                                 juce::Component* originator = nullptr, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at,  {}, 0.0f, 0.0f,   0.0f, 0.0f, 0.0f, &component,
             originator != nullptr ? originator : &component,   now, at, now,  clicks, false };
}
} // namespace testing_support
