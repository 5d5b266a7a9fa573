#pragma once

#include "Parameters.h"
#include "echo/Engine.h"
#include "echo/Loop.h"
#include "echo/Notes.h"
#include "family/audio/IoHost.h"
#include "family/audio/IoStage.h"
#include "family/dsp/LastResult.h"
#include "family/state/PresetBank.h"
#include "family/state/ThemeState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>

// ZU Delay: a stereo echo inside the family's input/output stage.
class EchoAudioProcessor : public juce::AudioProcessor, public family::IoHost, public family::PresetTarget
{
public:
    EchoAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // processBlock for a host whose input is elsewhere (one pointer per channel of the buffer; a
    // channel may be its own input): the main channels are copied into the buffer as the block is
    // first read, not by a pass of their own before.
    void processBlockFrom (const float* const* inputs, juce::AudioBuffer<float>& buffer) noexcept;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& ioState() override;
    family::IoStage& ioStage() override;
    const char* ioOutputId() const override;
    bool ioHasMatch() const override;
    bool ioDark() const override;
    family::PresetBank* ioPresets() override;

    // The sound as a preset holds it: every parameter but the bypass, which a preset leaves alone.
    juce::ValueTree soundDocument() const override;
    // Takes a preset's sound as a host would set the parameters; the bypass stays as it is.
    void applySound (const juce::ValueTree& document) override;

    // The delay time to show: the one the echo uses, or before its first block (and while it is
    // fully bypassed) the one it will use at the tempo it knows.
    float shownDelaySeconds() const;

    // The echo's work on one block, in place.
    void processMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    juce::AudioProcessorValueTreeState parameters;
    family::IoStage io;
    // The delay time the echo used in its last block; not a number before its first and while the
    // bypass keeps it from running.
    std::atomic<float> currentDelaySeconds { std::numeric_limits<float>::quiet_NaN() };
    std::atomic<float> currentBpm { 120.0f };
    std::atomic<bool> hostGivesTempo { false };
    family::ThemeState theme;
    family::PresetBank presetBank;
    echo::Engine engine;
    echo::Loop loop;

private:
    // processMain, told whether the input is known to be exact silence; true when it ran the echo,
    // which found the level of its output (for the meter) as it wrote it.
    bool processEcho (juce::AudioBuffer<float>& buffer, bool inputKnownSilent,
                      family::IoStage::BusLevel& output) noexcept;

    // The delay time of the time controls at a tempo, worked out again only when one of them moves.
    float delaySecondsAt (double bpm) noexcept;
    family::dsp::LastResult<float, float, float, float, double> blockDelay;
    echo::Tempo readHostTempo() const;
    echo::Controls readControls (float delaySeconds) const noexcept;
    // The table's IDs: the parameters a restored state may set.
    static const juce::StringArray& parameterIds();
    // Those of them that make the sound, which presets carry: all but the bypass.
    static const juce::StringArray& soundParameterIds();
    static std::vector<family::FactoryPreset> factoryPresets();

    // The value of the table's parameter at `index` (params::indexOf), read on the audio thread.
    // The index is a template argument so that the table lookup happens while compiling.
    template <std::size_t index>
    float value() const noexcept
    {
        static_assert (index < params::table.size(), "no such parameter in the table");
        return values[index]->load (std::memory_order_relaxed);
    }

    juce::AudioProcessorParameter* bypassParameter = nullptr;
    // Every parameter's value, in the table's order.
    std::array<const std::atomic<float>*, params::table.size()> values {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoAudioProcessor)
};
