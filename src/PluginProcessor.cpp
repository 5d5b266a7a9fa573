/*
 * Joins the parameter table, the input/output stage, the echo loop and the saved state into one
 * plug-in processor. Each audio block enters through processBlock or processBlockFrom, goes to the
 * stage, and comes back through a callback into processEcho, which reads the host tempo and the
 * controls and runs the loop in place. The audio side reads parameters through atomic pointers
 * gathered once in the constructor, and leaves tempo and delay time in atomics for the editor.
 * Saving, restoring and presets work on value trees, with ID lists drawn from the same table
 * deciding which parameters they touch.
 */
#include "PluginProcessor.h"

#include "Identity.h"
#include "Parameters.h"
#include "Presets.h"
#include "TypedText.h"
#include "editor/PluginEditor.h"
#include "family/state/RestoredState.h"
#include "family/ui/ScalingEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using params::indexOf;

namespace
{
// Type of the live state tree, of saved state documents and of the presets' sound trees. All of
// them must agree on it.
const juce::Identifier stateType { "STATE" };

// The 1 is JUCE's version hint, which goes with the ID in every parameter made here.
juce::ParameterID idOf (const char* id) { return { id, 1 }; }

// Text that hosts and the parameter attachments hand a parameter (a value typed into a host's
// generic editor or a gain box) is read as the knobs' boxes read it, in the units they show, by
// the kit's number reader, never the framework's, which can overflow on it. Text that says no
// value, "nan" too, reads as zero, as it always did.
double typedValue (const params::Parameter& parameter, const juce::String& text)
{
    const auto value = params::readTyped (parameter, text);
    return std::isnan (value) ? 0.0 : value;
}

// Builds the framework parameter for one table entry. The text lambdas hold p by reference, so it
// must outlive the parameter: pass an entry of params::table, never a temporary.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const params::Parameter& p)
{
    switch (p.kind)
    {
        // The typed number is an index into the choices, rounded to the nearest: 1.6 picks index
        // 2. Rounding needs a real number, which typedValue ensures by turning NaN into 0.
        case params::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (
                idOf (p.id), p.name, juce::StringArray (p.choices, p.numChoices), (int) p.defaultValue,
                juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
                    [&p] (const juce::String& text) { return juce::roundToInt (typedValue (p, text)); }));
        case params::Kind::number:
            return std::make_unique<juce::AudioParameterFloat> (
                idOf (p.id), p.name, juce::NormalisableRange<float> (p.start, p.end, p.step, p.skew), p.defaultValue,
                juce::AudioParameterFloatAttributes().withLabel (p.unit).withValueFromStringFunction (
                    [&p] (const juce::String& text) { return (float) typedValue (p, text); }));
        // On means strictly above one half, for the default and for typed text alike: 0.5 reads as
        // off, 0.6 as on.
        case params::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (
                idOf (p.id), p.name, p.defaultValue > 0.5f,
                juce::AudioParameterBoolAttributes().withValueFromStringFunction (
                    [&p] (const juce::String& text) { return typedValue (p, text) > 0.5; }));
    }
    // Reached only if a kind has no case above; a new kind needs its own, or the layout is handed
    // a null parameter.
    return nullptr;
}
} // namespace

EchoAudioProcessor::EchoAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createLayout()),
      presetBank (
          *this, factoryPresets(),
          family::PresetLibrary (family::PresetLibrary::userFolder (identity::companyName, identity::productName),
                                 identity::vst3ClassId, stateType))
{
    // The echo offers no gain match: with no match parameter bound, the stage neither applies the
    // match nor spends time measuring for it, and the strip shows no switch (ioHasMatch).
    io.bindParameters (parameters.getRawParameterValue (ids::inGain), parameters.getRawParameterValue (ids::outGain),
                       nullptr, parameters.getRawParameterValue (ids::bypass));
    // The audio thread dereferences these pointers without a null check, so every slot must be
    // filled here. The lookups succeed because createLayout made a parameter for each entry of
    // this same table.
    for (std::size_t i = 0; i < params::table.size(); ++i)
        values[i] = parameters.getRawParameterValue (params::table[i].id);
    // Hosts may ask for it on every block: looked up by name once.
    bypassParameter = parameters.getParameter (ids::bypass);
}

juce::AudioProcessorValueTreeState::ParameterLayout EchoAudioProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : params::table)
        layout.add (makeParameter (parameter));
    return layout;
}

const juce::String EchoAudioProcessor::getName() const { return identity::productName; }

// The block size is ignored. The loop is prepared with the controls as they stand now, so its
// first block starts from the current settings. currentBpm begins at 120, which gives a synced
// delay a tempo even before any host has reported one.
void EchoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    io.prepare (sampleRate);
    if (getLatencySamples() != 0)
        setLatencySamples (0);
    // The tempo the host gave last stands in until the first block tells it again.
    loop.prepare (engine, sampleRate, readControls (delaySecondsAt (currentBpm.load (std::memory_order_relaxed))));
}

void EchoAudioProcessor::releaseResources() {}

void EchoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockFrom (nullptr, buffer);
}

// With inputs null the buffer holds its own input. Otherwise inputs needs a readable pointer for
// each buffer channel.
void EchoAudioProcessor::processBlockFrom (const float* const* inputs, juce::AudioBuffer<float>& buffer) noexcept
{
    // The stage copies the main channels as it reads them; any others are copied here.
    const int mainInputs = std::clamp (getMainBusNumInputChannels(), 0, buffer.getNumChannels());
    // With a stereo main bus and a four-channel buffer, only channels 2 and 3 are copied here. A
    // channel that is already its own input is skipped, and memmove allows the two areas to
    // overlap.
    if (inputs != nullptr)
        for (int ch = mainInputs; ch < buffer.getNumChannels(); ++ch)
            if (inputs[ch] != buffer.getReadPointer (ch))
                std::memmove (buffer.getWritePointer (ch), inputs[ch],
                              (size_t) buffer.getNumSamples() * sizeof (float));
    const int latency = std::clamp (getLatencySamples(), 0, family::IoStage::maxLatency);
    // The stage has seen whether the input is silence, and the echo finds the level of what it
    // gives as it writes it: neither looks again.
    bool echoRan = false;
    // The stage decides whether to call the lambda, so echoRan stays false when it bypasses the
    // echo completely. The lambda captures locals by reference and is meant to be used only within
    // this call.
    io.process (
        buffer, mainInputs, latency,
        [&] (family::IoStage::BusLevel& output)
        {
            echoRan = true;
            return processEcho (buffer, io.blockInputIsSilent(), output);
        },
        inputs);
    // Fully bypassed, the echo uses no delay time: the editor shows the one the controls will give
    // when it runs again, not the last it used, which a preset or a knob may have left behind.
    if (! echoRan)
        currentDelaySeconds.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

echo::Tempo EchoAudioProcessor::readHostTempo() const
{
    // Stays empty if there is no play head, no position or no tempo in the position; tempoFrom
    // then settles the tempo and says whether it came from the host.
    std::optional<double> hostBpm;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm = *bpm;
    return echo::tempoFrom (hostBpm);
}

// Goes through blockDelay, which remembers its last arguments and result, so this cannot be const.
// The argument order must match both echo::delaySeconds and the types blockDelay is declared with.
float EchoAudioProcessor::delaySecondsAt (double bpm) noexcept
{
    return blockDelay (echo::delaySeconds, value<indexOf (ids::sync)>(), value<indexOf (ids::time)>(),
                       value<indexOf (ids::note)>(), bpm);
}

float EchoAudioProcessor::shownDelaySeconds() const
{
    // Loaded once, so that the value tested is the value returned even if the audio thread stores
    // NaN in between.
    const float used = currentDelaySeconds.load (std::memory_order_relaxed);
    if (! std::isnan (used))
        return used;
    // Worked out directly rather than through blockDelay, whose memory the audio thread changes
    // while processing.
    return echo::delaySeconds (value<indexOf (ids::sync)>(), value<indexOf (ids::time)>(), value<indexOf (ids::note)>(),
                               currentBpm.load (std::memory_order_relaxed));
}

// Takes a snapshot of the echo's controls in the order the engine expects. A mapped index inside
// the table reads that parameter; one at or past its end marks the slot that takes the delay time,
// which comes from several parameters and the tempo.
echo::Controls EchoAudioProcessor::readControls (float delaySeconds) const noexcept
{
    echo::Controls c;
    for (std::size_t i = 0; i < echo::numControls; ++i)
    {
        const auto parameter = params::echoControlParameters[i];
        c.raw[i] =
            parameter < params::table.size() ? values[parameter]->load (std::memory_order_relaxed) : delaySeconds;
    }
    return c;
}

// Runs the echo alone, without the stage's gains or bypass. The input is declared not known to be
// silent, and the measured level is dropped.
void EchoAudioProcessor::processMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    family::IoStage::BusLevel unused;
    processEcho (buffer, false, unused);
}

bool EchoAudioProcessor::processEcho (juce::AudioBuffer<float>& buffer, bool inputKnownSilent,
                                      family::IoStage::BusLevel& output) noexcept
{
    // A mono bus gives one channel even if the buffer has more. With no channel or an unprepared
    // engine, the buffer, the output level and the values shown in the editor are all left
    // untouched.
    const int channels = std::min (getMainBusNumInputChannels(), buffer.getNumChannels());
    if (channels < 1 || ! engine.isPrepared())
        return false;

    const auto tempo = readHostTempo();
    const float delay = delaySecondsAt (tempo.bpm);
    // Values for the editor to show: plain stores, no fence on every block.
    currentBpm.store ((float) tempo.bpm, std::memory_order_relaxed);
    hostGivesTempo.store (tempo.fromHost, std::memory_order_relaxed);
    currentDelaySeconds.store (delay, std::memory_order_relaxed);

    // The same delay goes to the editor and to the loop, so what is shown is what is used. Targets
    // are set before processing so that this block already moves towards them.
    loop.setTargets (readControls (delay), engine.getSampleRate());
    float* const left = buffer.getWritePointer (0);
    float* const right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const int numSamples = buffer.getNumSamples();
    loop.process (engine, left, right, numSamples, inputKnownSilent);

    const auto& bits = loop.outputPeakBits();
    // The OR is zero only when both entries are zero. The second is read in mono too, so it must
    // be zero there for a silent block to count as silent.
    output.silent = (bits[0] | bits[1]) == 0;
    output.peak = { family::dsp::peakOfMagnitudeBits (bits[0], left, numSamples),
                    right != nullptr ? family::dsp::peakOfMagnitudeBits (bits[1], right, numSamples) : 0.0f };
    return true;
}

double EchoAudioProcessor::getTailLengthSeconds() const { return 8.0; }
bool EchoAudioProcessor::acceptsMidi() const { return false; }
bool EchoAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* EchoAudioProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* EchoAudioProcessor::createEditor()
{
    // The host takes ownership of the returned editor; the scaling wrapper owns the echo's own
    // editor inside it.
    return new family::ScalingEditor (*this, std::make_unique<EchoAudioProcessorEditor> (*this));
}

bool EchoAudioProcessor::hasEditor() const { return true; }
// Presets go through presetBank, not host programs: there is one program at index 0, and selecting
// or renaming it does nothing.
int EchoAudioProcessor::getNumPrograms() { return 1; }
int EchoAudioProcessor::getCurrentProgram() { return 0; }
void EchoAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts and validators reject a program list whose only program has no name.
const juce::String EchoAudioProcessor::getProgramName (int) { return "Default"; }

void EchoAudioProcessor::changeProgramName (int, const juce::String&) {}

// Parameters, theme and preset bank are all written into one copied tree, so the live state is not
// altered by saving. An invalid tree leaves destData as it was.
void EchoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (! state.isValid())
        return;
    family::writeCurrentValues (state, parameters);
    theme.saveTo (state);
    presetBank.saveTo (state);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Data that yields no valid document changes nothing: the current sound, theme and preset stay.
void EchoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = family::readStateDocument (data, sizeInBytes, stateType);
    if (! restored.isValid())
        return;

    family::rewriteParameterValues (restored, parameterIds());
    // Must come before the next step. A parameter that an older state lacks gets its default here;
    // otherwise it would count as missing below and keep whatever value it has now.
    for (const auto* id : params::offInOlderStates)
        family::addValueIfMissing (restored, id, params::defaultOf (id));
    family::keepValuesMissingFrom (restored, parameters, parameterIds());
    theme.restoreFrom (restored);
    parameters.replaceState (restored);
    presetBank.restoreFrom (restored);
}

// Uses the same ID list as applySound, so what is captured and what is applied cover the same
// parameters.
juce::ValueTree EchoAudioProcessor::soundDocument() const
{
    return family::currentValuesDocument (stateType, parameters, soundParameterIds());
}

void EchoAudioProcessor::applySound (const juce::ValueTree& document)
{
    family::setValuesAsAHost (parameters, document, soundParameterIds());
}

// Called while the constructor is still initialising members, so it is static and reads only
// constant tables.
std::vector<family::FactoryPreset> EchoAudioProcessor::factoryPresets()
{
    std::vector<family::FactoryPreset> list;
    for (const auto& preset : presets::table)
    {
        juce::ValueTree sound (stateType);
        // The check must come before preset.values[i], which turns a table index into a slot by
        // counting the carried parameters before it. If index 5 is not carried and the five before
        // it are, indices 5 and 6 both give slot 5, so an unchecked read would return a
        // neighbour's value.
        for (std::size_t i = 0; i < params::table.size(); ++i)
            if (params::presetsCarry (params::table[i].id))
                sound.appendChild (juce::ValueTree ("PARAM", {}, {})
                                       .setProperty ("id", params::table[i].id, nullptr)
                                       .setProperty ("value", preset.values[i], nullptr),
                                   nullptr);
        list.push_back ({ preset.name, sound });
    }
    return list;
}

const juce::StringArray& EchoAudioProcessor::parameterIds()
{
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid.
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& parameter : params::table)
            list.add (parameter.id);
        return list;
    }();
    return ids;
}

const juce::StringArray& EchoAudioProcessor::soundParameterIds()
{
    static const juce::StringArray soundIds = []
    {
        juce::StringArray list;
        for (const auto& parameter : params::table)
            if (params::presetsCarry (parameter.id))
                list.add (parameter.id);
        return list;
    }();
    return soundIds;
}

// Mono to mono and stereo to stereo are accepted; mono to stereo and a disabled input are refused.
// Input and output must match because the echo works in place on the same channels. Only the main
// buses are checked.
bool EchoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    if (input != juce::AudioChannelSet::mono() && input != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainOutputChannelSet() == input;
}

juce::AudioProcessorValueTreeState& EchoAudioProcessor::ioState() { return parameters; }
family::IoStage& EchoAudioProcessor::ioStage() { return io; }
const char* EchoAudioProcessor::ioOutputId() const { return ids::outGain; }
bool EchoAudioProcessor::ioHasMatch() const { return io.offersMatch(); }
bool EchoAudioProcessor::ioDark() const { return theme.isDark(); }
family::PresetBank* EchoAudioProcessor::ioPresets() { return &presetBank; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EchoAudioProcessor(); }
