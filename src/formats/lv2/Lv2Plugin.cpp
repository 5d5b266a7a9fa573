/*
 * Runs the echo's processor as an LV2 instance. create() finds the URID map and block length among
 * the host's features, and the constructor builds and prepares the processor. Each run() reads the
 * event input, applies the control ports that changed, processes the audio in spans of limited
 * length and then writes the output ports. save() and restore() carry the processor's state as
 * text under a single key. A thread-local flag marks the parameter changes that come from ports.
 */
#include "formats/lv2/Lv2Plugin.h"

#include "formats/lv2/Lv2PresetBundle.h"
#include "formats/lv2/MessageLoop.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace lv2
{
// The framework running inside a host that knows nothing of it: initialised, with a message
// thread of its own until a user interface hands that job to the host's interface thread.
struct FrameworkRunning
{
    // Members are destroyed in reverse order, so the message thread is released before the
    // framework is shut down.
    juce::ScopedJuceInitialiser_GUI initialised;
    juce::SharedResourcePointer<formats::MessageThread> messageThread;
};

namespace
{
// One flag per thread: a port change on the audio thread does not mark a change made meanwhile on
// another thread.
thread_local bool settingFromAPort = false;
} // namespace

const void* featureData (const LV2_Feature* const* features, const char* featureUri) noexcept
{
    // A null pointer ends the list, and a null list counts as empty.
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, featureUri) == 0)
            return (*feature)->data;
    return nullptr;
}

bool changeComesFromAPort() noexcept { return settingFromAPort; }

// The earlier value is kept and put back by the destructor, so with nested guards the flag stays
// set until the outermost one ends.
ChangeFromAPort::ChangeFromAPort() noexcept : outer (settingFromAPort) { settingFromAPort = true; }

ChangeFromAPort::~ChangeFromAPort() { settingFromAPort = outer; }

namespace
{
constexpr int fallbackMaximumBlock = 4096;

std::optional<int> intOption (const LV2_Options_Option* options, const LV2_URID_Map& map, const char* key)
{
    const auto keyUrid = map.map (map.handle, key);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);
    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (option->key != keyUrid || option->value == nullptr)
            continue;
        // Type and size must both match before the value is read through the pointer.
        if (option->type == intType && option->size == sizeof (std::int32_t))
            return (int) *static_cast<const std::int32_t*> (option->value);
        // Clamped before it is narrowed to int: 4294967808 becomes 1048576 instead of wrapping to
        // 512. A negative length becomes 0, which maximumBlockFrom() passes over.
        if (option->type == longType && option->size == sizeof (std::int64_t))
            return (int) std::clamp<std::int64_t> (*static_cast<const std::int64_t*> (option->value), 0, 1 << 20);
    }
    return {};
}

// The block length the host promises never to exceed; longer runs are cut into spans of it.
int maximumBlockFrom (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    for (const char* key : { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
        if (const auto length = intOption (options, map, key); length && *length > 0)
            return *length;
    return fallbackMaximumBlock;
}
} // namespace

std::unique_ptr<EchoAudioProcessor> makeProcessor (const PortLayout& layout)
{
    // The base class picks up the wrapper type while it is constructed, so the type is set just
    // before and reset after, lest a later processor inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<EchoAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    const auto channels = juce::AudioChannelSet::canonicalChannelSet ((int) layout.channels);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channels);
    buses.outputBuses.add (channels);
    [[maybe_unused]] const bool accepted = processor->setBusesLayout (buses);
    jassert (accepted); // the processor takes mono and stereo alike
    processor->presetBank.userLibrary().setMirror (std::make_unique<PresetBundles>());
    return processor;
}

bool setFromPortValue (juce::RangedAudioParameter& parameter, std::size_t tableIndex, float portValue) noexcept
{
    if (! std::isfinite (portValue))
        return false;
    const auto& p = params::table[tableIndex];
    // The port value is turned into the raw one first, then clamped to the parameter's range:
    // "enabled" at 1 becomes 0 for bypass.
    const float normalised = parameter.convertTo0to1 (std::clamp (rawFromPortValue (p, portValue), p.start, p.end));
    if (normalised == parameter.getValue())
        return false;
    // The guard has to outlive the next call, because listeners are notified inside it and may ask
    // changeComesFromAPort().
    const ChangeFromAPort fromAPort;
    parameter.setValueNotifyingHost (normalised);
    return true;
}

std::unique_ptr<Plugin> Plugin::create (const PortLayout& layout, double sampleRate, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (map == nullptr || ! (sampleRate > 0.0))
        return nullptr;
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    return std::unique_ptr<Plugin> (new Plugin (layout, sampleRate, maximumBlockFrom (options, *map), *map));
}

// The framework is declared before the processor, so it is running when the processor is built and
// is still there when the processor is destroyed.
Plugin::Plugin (const PortLayout& portLayout, double rate, int maximumBlockLength, const LV2_URID_Map& map)
    : layout (portLayout), framework (std::make_unique<FrameworkRunning>()), echo (makeProcessor (layout)),
      outputPorts (layout), meterMode (map), sampleRate (rate), maximumBlock (maximumBlockLength), transport (map),
      stateKeyUrid (map.map (map.handle, stateKey)), stringType (map.map (map.handle, LV2_ATOM__String))
{
    for (std::size_t i = 0; i < numControls; ++i)
    {
        const auto& p = params::table[i];
        parameters[i] = echo->parameters.getParameter (p.id);
        // Starting from the defaults means that a port still at its default on the first run
        // changes nothing, so a state restored before then survives.
        appliedPortValues[i] = defaultPortValue (p);
    }
    echo->setPlayHead (&transport);
    prepare();
}

// The transport is declared after the processor and is destroyed first; without this the processor
// would be left with a dangling play head.
Plugin::~Plugin() { echo->setPlayHead (nullptr); }

void Plugin::prepare()
{
    echo->setPlayConfigDetails ((int) layout.channels, (int) layout.channels, sampleRate, maximumBlock);
    echo->prepareToPlay (sampleRate, maximumBlock);
    outputPorts.prepare (sampleRate);
    prepared = true;
}

void Plugin::connect (std::uint32_t port, void* data) noexcept
{
    // Only the pointer is stored here; run() reads or writes through it later. An index outside
    // all the ranges is ignored.
    if (layout.isControl (port))
        controls[layout.tableIndexOf (port)] = static_cast<const float*> (data);
    else if (layout.isOutput (port))
        outputPorts.connect (port, static_cast<float*> (data));
    else if (port == layout.eventInput())
        events = static_cast<const LV2_Atom_Sequence*> (data);
    else if (layout.isAudioOutput (port))
        outputs[port - layout.firstAudioOutput()] = static_cast<float*> (data);
    else if (layout.isAudioInput (port))
        inputs[port - layout.firstAudioInput()] = static_cast<const float*> (data);
}

// A host activates after instantiation and again after every deactivation: each time the echo
// starts from silence.
void Plugin::activate()
{
    // The constructor has already prepared the echo, so the first activation does no second
    // preparation; only deactivate() clears the flag.
    if (! prepared)
        prepare();
}

void Plugin::deactivate() noexcept { prepared = false; }

void Plugin::run (std::uint32_t frames) noexcept
{
    // Events and controls are handled before any audio, so they hold for the whole run.
    transport.read (events);
    if (const auto truePeak = readMeterMode (meterMode, events))
        echo->io.setTruePeakMode (*truePeak);
    applyChangedControls();
    // With a maximum block of 512, a run of 1200 frames becomes spans of 512, 512 and 176. A run
    // of 0 frames processes no audio, yet still applies the controls and writes the outputs.
    for (std::uint32_t done = 0; done < frames;)
    {
        const auto length = std::min (frames - done, (std::uint32_t) maximumBlock);
        processSpan (done, length);
        done += length;
    }
    outputPorts.write (*echo, ! tapsReadDirectly.load (std::memory_order_relaxed));
    // A separate load and store is enough because run() is the counter's only writer; other
    // threads just read it.
    runs.store (runs.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void Plugin::applyChangedControls() noexcept
{
    for (std::size_t i = 0; i < numControls; ++i)
    {
        if (controls[i] == nullptr)
            continue;
        const float portValue = *controls[i];
        if (portValue == appliedPortValues[i])
            continue;
        // Recorded even if the parameter does not move, so the same value is not tried again on
        // the next run.
        appliedPortValues[i] = portValue;
        if (setFromPort (i, portValue))
            portMoves.store (portMoves.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
}

bool Plugin::setFromPort (std::size_t tableIndex, float portValue) noexcept
{
    return setFromPortValue (*parameters[tableIndex], tableIndex, portValue);
}

void Plugin::processSpan (std::uint32_t offset, std::uint32_t frames) noexcept
{
    const float* sources[maxChannels] {};
    for (std::size_t c = 0; c < layout.channels; ++c)
    {
        if (outputs[c] == nullptr)
            return;
        float* const channel = outputs[c] + offset;
        // Written only when it moves: the buffer reads the pointers back in one load, which would
        // wait for pointers written one by one just before.
        if (spanChannels[c] != channel)
            spanChannels[c] = channel;
        sources[c] = channel;
        // An unconnected input gives silence, a separate buffer is read where it lies, and an
        // identical one is processed in place. Partial overlap needs the move: with the output 256
        // frames after the input in one buffer, a 512-frame span would overwrite input not yet
        // read.
        const float* const in = inputs[c] == nullptr ? nullptr : inputs[c] + offset;
        if (in == nullptr)
            std::fill (channel, channel + frames, 0.0f);
        else if (in + frames <= channel || channel + frames <= in)
            sources[c] = in; // the processor copies it over as it reads it
        else if (in != channel)
            std::memmove (channel, in, frames * sizeof (float)); // overlapping, yet not in place
    }
    span.setDataToReferTo (spanChannels.data(), (int) layout.channels, (int) frames);
    echo->processBlockFrom (sources, span);
}

namespace
{
// The framework's text form of a state, "<bytes>.<characters>". Its reader takes the byte count
// with an int parser that can overflow and then allocates whatever the count says: the count is
// checked first (digits only, no more than a state can hold) and only then handed to it.
bool decodeState (std::string_view text, juce::MemoryBlock& state)
{
    constexpr std::size_t largestState = 1u << 24;
    const auto dot = text.find ('.');
    if (dot == std::string_view::npos)
        return false;
    std::size_t bytes = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + dot, bytes);
    // The digits must reach right up to the dot: "12a.x" stops at the letter, ".x" has no number,
    // and a count too large for size_t reports an error.
    if (error != std::errc() || end != text.data() + dot || bytes > largestState)
        return false;
    return state.fromBase64Encoding (juce::String::fromUTF8 (text.data(), (int) text.size()));
}
} // namespace

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock state;
    echo->getStateInformation (state);
    const auto text = state.toBase64Encoding();
    // The size includes the terminating null, hence the added 1.
    return store (handle, stateKeyUrid, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKeyUrid, &size, &type, &flags));
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock state;
    // The view ends at the first null or at the stored size, so text without a terminator is not
    // read past its end. Text that fails to decode leaves the processor as it was.
    if (! decodeState ({ data, strnlen (data, size) }, state))
        return LV2_STATE_ERR_UNKNOWN;
    // The applied port values are left alone, so the next run overrides the restored state only
    // where a port has changed since it was last applied.
    echo->setStateInformation (state.getData(), (int) state.getSize());
    return LV2_STATE_SUCCESS;
}
} // namespace lv2
