// The built LV2 bundle, loaded by a lilv host: what it tells hosts about its ports, how its ports
// play beside the same parameters set through the VST3 bundle, its state across instances and
// formats, and the factory presets in both.
#include "BundleHost.h"
#include "Parameters.h"
#include "Presets.h"
#include "echo/ReferenceEcho.h"
#include "formats/lv2/LilvHost.h"
#include "formats/lv2/Lv2Ports.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <lilv/lilv.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr double rate = 48000.0;
// The VST3 is prepared for blocks of this size and fed no more than this at once, and most LV2
// instances here are built with the same number, so that a render is cut up alike in both formats.
constexpr int block = 512;
using lilv_host::Stereo;

// The world is built on first use and shared by the tests of the process. URIDs mapped through it
// therefore agree between helpers, and a bundle loaded into it by one test stays visible to later
// ones until it is unloaded.
lilv_host::World& world()
{
    static lilv_host::World w;
    return w;
}

struct PortView
{
    const LilvPlugin* plugin;
    const LilvPort* port;

    bool has (const char* property) const { return lilv_port_has_property (plugin, port, world().node (property)); }
};

PortView portFor (const params::Parameter& p, const LilvPlugin* plugin = world().plugin())
{
    auto* symbol = lilv_new_string (world().world(), lv2::symbolOf (p));
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
    lilv_node_free (symbol);
    return { plugin, port };
}

// Where two renders first differ ("" when they are identical), for a readable failure.
std::string difference (const Stereo& a, const Stereo& b)
{
    if (a.size() != b.size())
        return "channel counts differ";
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < std::min (a[c].size(), b[c].size()); ++i)
            if (std::memcmp (&a[c][i], &b[c][i], sizeof (float)) != 0)
                return "channel " + std::to_string (c) + ", frame " + std::to_string (i) + ": "
                    + std::to_string (a[c][i]) + " against " + std::to_string (b[c][i]);
    for (std::size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size())
            return "lengths differ";
    return "";
}

std::string unitOf (const PortView& view)
{
    auto* units = lilv_port_get_value (view.plugin, view.port, world().node (LV2_UNITS__unit));
    // The URI text belongs to the node, so it is copied into a string before the nodes are freed.
    // A port with no unit, or with more than one, gives the empty string.
    const std::string unit = lilv_nodes_size (units) == 1 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";
    lilv_nodes_free (units);
    return unit;
}
} // namespace

namespace
{
void expectEveryTableParameterAsAControlPort (const lv2::PortLayout& layout)
{
    const auto* plugin = world().plugin (layout.uri);
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), layout.numPorts());
    const std::map<std::string, std::string> unitUris {
        { "ms", LV2_UNITS__ms }, { "%", LV2_UNITS__pc }, { "Hz", LV2_UNITS__hz }, { "dB", LV2_UNITS__db }, { "", "" }
    };
    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        const auto& p = params::table[i];
        SCOPED_TRACE (p.id);
        const auto view = portFor (p, plugin);
        ASSERT_NE (view.port, nullptr);
        EXPECT_EQ (lilv_port_get_index (plugin, view.port), layout.controlPort (i));
        EXPECT_TRUE (lilv_port_is_a (plugin, view.port, world().node (LV2_CORE__ControlPort)));
        EXPECT_TRUE (lilv_port_is_a (plugin, view.port, world().node (LV2_CORE__InputPort)));

        auto* name = lilv_port_get_name (plugin, view.port);
        EXPECT_STREQ (lilv_node_as_string (name), lv2::isEnabledPort (p) ? "Enabled" : p.name);
        lilv_node_free (name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, view.port, &def, &min, &max);
        ASSERT_TRUE (def && min && max);
        EXPECT_EQ (lilv_node_as_float (min), p.start);
        EXPECT_EQ (lilv_node_as_float (max), p.end);
        // The enabled port says "processing": the opposite of the bypass switch.
        EXPECT_EQ (lilv_node_as_float (def), lv2::isEnabledPort (p) ? 1.0f - p.defaultValue : p.defaultValue);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);

        EXPECT_EQ (view.has (LV2_CORE__enumeration), p.isChoice());
        EXPECT_EQ (view.has (LV2_CORE__toggled), p.kind == params::Kind::toggle);
        EXPECT_EQ (view.has (LV2_CORE__integer), p.isChoice() || (p.isNumber() && p.step == 1.0f));
        EXPECT_EQ (unitOf (view), unitUris.at (p.unit));

        auto* points = lilv_port_get_scale_points (plugin, view.port);
        ASSERT_EQ (points == nullptr ? 0 : (int) lilv_scale_points_size (points), p.numChoices);
        std::map<float, std::string> labels;
        LILV_FOREACH (scale_points, it, points)
        {
            const auto* point = lilv_scale_points_get (points, it);
            labels[lilv_node_as_float (lilv_scale_point_get_value (point))] =
                lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (points);
        // A label may end in a space that keeps it apart from a longer one in hosts that compare
        // labels number by number ("1/8 " and "1/8 dotted").
        for (int c = 0; c < p.numChoices; ++c)
            EXPECT_EQ (juce::String (labels[(float) c]).trimEnd(), p.choices[c]) << "the label at " << c;
    }
    const auto enabled = portFor (params::get (ids::bypass), plugin);
    auto* designation = lilv_port_get (enabled.plugin, enabled.port, world().node (LV2_CORE__designation));
    ASSERT_NE (designation, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (designation), LV2_CORE_PREFIX "enabled");
    lilv_node_free (designation);

    auto* audio = world().node (LV2_CORE__AudioPort);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, world().node (LV2_CORE__InputPort), nullptr),
               layout.channels);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, world().node (LV2_CORE__OutputPort), nullptr),
               layout.channels);
}
} // namespace

// Both variants: the stereo plug-in and the one for mono tracks.
TEST (Lv2Bundle, OffersEveryTableParameterAsAControlPort)
{
    for (const auto* layout : lv2::variants)
    {
        SCOPED_TRACE (layout->uri);
        expectEveryTableParameterAsAControlPort (*layout);
    }
}

namespace
{
// A port's scale point nodes in the order the RDF store under lilv keeps them: by their names
// (blank node IDs or URIs, compared as strings; lilv gives each file's blank nodes one prefix).
std::vector<const LilvNode*> scalePointsInStoreOrder (const LilvNodes* points)
{
    std::vector<const LilvNode*> nodes;
    LILV_FOREACH (nodes, it, points)
    nodes.push_back (lilv_nodes_get (points, it));
    std::sort (nodes.begin(), nodes.end(),
               [] (const LilvNode* a, const LilvNode* b)
               { return std::strcmp (lilv_node_as_string (a), lilv_node_as_string (b)) < 0; });
    return nodes;
}

float valueOf (const LilvNode* point)
{
    auto* value = lilv_world_get (world().world(), point, world().node (LILV_NS_RDF "value"), nullptr);
    const float result = value != nullptr ? lilv_node_as_float (value) : -1.0f;
    lilv_node_free (value);
    return result;
}
} // namespace

// Hosts that take a port's scale points in the order lilv lists them and read them as rising
// values (Audacity's generic dialog) show and set the wrong choice otherwise. lilv reads them in
// its store's order, which must rise with the value: the part the bundle decides. (The lilv of
// Debian 12 then keeps them in a tree ordered by the addresses it allocated them at, which
// follows the reading order only where the allocator hands out fresh memory.)
TEST (Lv2Bundle, EveryEnumerationKeepsItsScalePointsInRisingOrder)
{
    auto* scalePoint = world().node (LV2_CORE__scalePoint);
    for (const auto* layout : lv2::variants)
        for (const auto& p : params::table)
        {
            if (! p.isChoice())
                continue;
            SCOPED_TRACE (std::string (layout->uri) + " " + p.id);
            const auto view = portFor (p, world().plugin (layout->uri));
            ASSERT_NE (view.port, nullptr);
            auto* points = lilv_port_get_value (view.plugin, view.port, scalePoint);
            const auto ordered = scalePointsInStoreOrder (points);
            ASSERT_EQ ((int) ordered.size(), p.numChoices);
            for (int c = 0; c < p.numChoices; ++c)
                EXPECT_EQ (valueOf (ordered[(std::size_t) c]), (float) c)
                    << "at " << c << ": " << lilv_node_as_string (ordered[(std::size_t) c]);
            lilv_nodes_free (points);
        }
}

namespace
{
juce::AudioProcessorParameter& vst3Parameter (juce::AudioPluginInstance& plugin, const char* id)
{
    auto* p = host::findParameter (plugin, id, juce::String (id) == ids::bypass);
    // An exception, because gtest's ASSERT macros need a function that returns void and this one
    // returns a reference. gtest reports it as a failure of the running test.
    if (p == nullptr)
        throw std::runtime_error (std::string ("no VST3 parameter ") + id);
    return *p;
}

// The normalised value that the processor's own range gives a raw value.
float normalised (const params::Parameter& p, float raw)
{
    // JUCE's parameter setters take 0 to 1, so raw values are converted first. In a range from 0
    // to 100 with a skew of 1, a raw 80 becomes 0.8.
    return juce::NormalisableRange<float> (p.start, p.end, p.step, p.skew).convertTo0to1 (raw);
}

// Gives a new instance, already prepared, so that no echo from an earlier render can leak into the
// next. Callers set parameters or load a state after this and then play.
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::String error;
    auto plugin = host::loadBundle (juce::File (ZU_BUNDLE_PATH), rate, block, error);
    if (plugin == nullptr)
        throw std::runtime_error (error.toStdString());
    plugin->prepareToPlay (rate, block);
    return plugin;
}

Stereo playVst3 (juce::AudioPluginInstance& plugin, const Stereo& input)
{
    // The same 120 bpm that lilv_host::Instance takes by default and playModel passes, without
    // which tempo-synced echoes would fall at different times.
    host::FixedTempoPlayHead head (120.0);
    plugin.setPlayHead (&head);
    const int frames = (int) input[0].size();
    juce::AudioBuffer<float> buffer (2, frames);
    for (int c = 0; c < 2; ++c)
        std::copy (input[(std::size_t) c].begin(), input[(std::size_t) c].end(), buffer.getWritePointer (c));
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += block)
    {
        // The view points into the buffer, so the plug-in overwrites the input with its output.
        // The last block is cut to what is left: 57600 frames make 112 blocks of 512 and one of
        // 256.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, std::min (block, frames - start));
        plugin.processBlock (view, midi);
    }
    // The play head lives on this function's stack while the plug-in lives on, so it is detached
    // before returning; the plug-in would otherwise keep a dangling pointer.
    plugin.setPlayHead (nullptr);
    Stereo result (2);
    for (int c = 0; c < 2; ++c)
        result[(std::size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + frames);
    return result;
}

using Settings = std::vector<std::pair<const char*, float>>; // parameter ID, raw value

// Renders through a new LV2 instance whose ports, apart from those in the settings, stay at their
// defaults. It is the counterpart of the playVst3 overload that takes settings, and both accept
// raw parameter values.
Stereo playLv2 (const Settings& settings, const Stereo& input)
{
    lilv_host::Instance lv2 (world(), rate, block);
    for (const auto& [id, raw] : settings)
        lv2.set (lv2::symbolOf (params::get (id)), lv2::portValueFromRaw (params::get (id), raw));
    return lv2.play (input);
}

Stereo playVst3 (const Settings& settings, const Stereo& input)
{
    auto vst3 = loadVst3();
    for (const auto& [id, raw] : settings)
        vst3Parameter (*vst3, id).setValueNotifyingHost (normalised (params::get (id), raw));
    return playVst3 (*vst3, input);
}

// A quarter of the way from the parameter's default towards the farther end of its range, on its
// step and at least one step away.
float awayFromDefault (const params::Parameter& p)
{
    const float towards = p.end - p.defaultValue >= p.defaultValue - p.start ? p.end : p.start;
    const float steps = std::max (1.0f, std::round (std::abs (towards - p.defaultValue) / 4.0f / p.step));
    return p.defaultValue + std::copysign (steps * p.step, towards - p.defaultValue);
}
} // namespace

namespace
{
void expectOutputPortsAfterTheControls (const lv2::PortLayout& layout)
{
    const auto* plugin = world().plugin (layout.uri);
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), layout.numPorts());
    for (const auto& expected : lv2::outputPorts)
    {
        SCOPED_TRACE (expected.symbol);
        const auto index = layout.outputPort (expected.offset);
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), expected.symbol);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, world().node (LV2_CORE__ControlPort)));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, world().node (LV2_CORE__OutputPort)));
        EXPECT_GT (index, layout.controlPort (lv2::numEarlyControls - 1));
        EXPECT_LT (index, layout.controlPort (lv2::numEarlyControls));
    }
}

// Noise at up to 0.5 through the dry side: the input peaks say so on each channel the variant
// has (the mono variant's second channel stays at 0), the output's echo is there, and the delay
// is the default note at the host's 120 BPM.
void expectOutputPortsTellTheSound (const lv2::PortLayout& layout)
{
    lilv_host::Instance lv2 (world(), 48000.0, 512, 120.0, layout.uri);
    lv2.play (lilv_host::noise (48000, 3, layout.channels));
    for (std::uint32_t ch = 0; ch < 2; ++ch)
    {
        const auto channel = std::to_string (ch + 1);
        if (ch < layout.channels)
        {
            EXPECT_GT (lv2.output ("in_peak_" + channel), 0.45f) << channel;
            EXPECT_LE (lv2.output ("in_peak_" + channel), 0.5f) << channel;
            EXPECT_GT (lv2.output ("out_peak_" + channel), 0.3f) << channel;
        }
        else
        {
            EXPECT_EQ (lv2.output ("in_peak_" + channel), 0.0f) << channel;
            EXPECT_EQ (lv2.output ("out_peak_" + channel), 0.0f) << channel;
        }
    }
    EXPECT_EQ (lv2.output ("in_clip"), 0.0f);
    EXPECT_GT (lv2.output ("meter_window"), 0.0f);
    const auto& note = echo::noteTable[(std::size_t) params::get (ids::note).defaultValue];
    EXPECT_NEAR (lv2.output ("delay_time"), note.beats * 0.5f, 1.0e-4f);
    EXPECT_EQ (lv2.output ("tempo"), 120.0f);
    EXPECT_EQ (lv2.output ("host_tempo"), 1.0f);
}
} // namespace

// After every other port, so no earlier index moves; what an interface without the instance
// shows. Both variants, the stereo one at the indices it has always had.
TEST (Lv2Bundle, TellsTheSoundThroughOutputPortsAfterTheControls)
{
    // The indices 1.8.6 gave its ports; the controls added since come after them.
    static_assert (lv2::stereo.firstOutput() == 19 && lv2::stereo.outputPort (lv2::outputs::hostTempo) == 28);
    static_assert (lv2::stereo.controlPort (params::indexOf (ids::drive)) == 29);
    for (const auto* layout : lv2::variants)
    {
        SCOPED_TRACE (layout->uri);
        expectOutputPortsAfterTheControls (*layout);
        expectOutputPortsTellTheSound (*layout);
    }
}

// Each case moves one parameter of the table away from its default (the time in the free time
// mode, the only one it is heard in).
TEST (Lv2Bundle, EveryPortPlaysAsTheSameParameterDoesInTheVst3)
{
    const auto input = lilv_host::noise ((int) rate * 6 / 5, 7); // long enough for a second repeat
    std::vector<Settings> cases;
    for (const auto& p : params::table)
    {
        cases.push_back ({ { p.id, awayFromDefault (p) } });
        if (juce::String (p.id) == ids::time)
            cases.back().insert (cases.back().begin(), { ids::sync, presets::choiceIndex (ids::sync, "Free") });
    }
    const auto defaults = playLv2 ({}, input);
    EXPECT_EQ (difference (defaults, playVst3 (Settings {}, input)), "");
    for (const auto& settings : cases)
    {
        SCOPED_TRACE (settings.back().first);
        const auto lv2 = playLv2 (settings, input);
        EXPECT_NE (difference (lv2, defaults), "") << "the port changed nothing";
        EXPECT_EQ (difference (lv2, playVst3 (settings, input)), "") << "the formats play differently";
    }
}

namespace
{
// A state interface's properties, kept as a host keeps them.
struct SavedState
{
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> properties; // key: type, bytes

    // Called by the plug-in during save. The value is only valid for the length of the call, so
    // its bytes are copied. Storing a key a second time replaces the earlier value.
    static LV2_State_Status store (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                                   std::uint32_t type, std::uint32_t)
    {
        static_cast<SavedState*> (handle)->properties[key] = { type,
                                                               std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    }

    // Called by the plug-in during restore; null tells it that the key was not saved. The returned
    // pointer leads into the map, so the SavedState has to outlive the restore call and stay
    // unchanged during it.
    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        auto& properties = static_cast<SavedState*> (handle)->properties;
        const auto it = properties.find (key);
        if (it == properties.end())
            return nullptr;
        *size = it->second.second.size();
        *type = it->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.second.data();
    }
};

const LV2_State_Interface& stateInterface (lilv_host::Instance& instance)
{
    return *static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance.instance(), LV2_STATE__interface));
}

SavedState save (lilv_host::Instance& instance)
{
    SavedState saved;
    // The plug-in calls store() back before save returns, with the address of the local as its
    // handle. No features are passed, so the plug-in has to map its keys with the feature it was
    // given at instantiation.
    EXPECT_EQ (stateInterface (instance).save (lilv_instance_get_handle (instance.instance()), SavedState::store,
                                               &saved, 0, nullptr),
               LV2_STATE_SUCCESS);
    return saved;
}

// The saved state is taken by non-const reference because its address travels as the plain void
// pointer that retrieve() casts back.
void restore (lilv_host::Instance& instance, SavedState& saved)
{
    EXPECT_EQ (stateInterface (instance).restore (lilv_instance_get_handle (instance.instance()), SavedState::retrieve,
                                                  &saved, 0, nullptr),
               LV2_STATE_SUCCESS);
}

// Raw parameter values, shared by the state tests for both formats. Sync is off so that the time
// of 480 takes effect.
const Settings stateSettings { { ids::sync, 0.0f },   { ids::time, 480.0f },     { ids::feedback, 70.0f },
                               { ids::tone, 25.0f },  { ids::lowpass, 3000.0f }, { ids::mix, 55.0f },
                               { ids::stereo, 1.0f }, { ids::outGain, -2.0f },   { ids::duck, 35.0f },
                               { ids::motion, 45.0f } };

void setPorts (lilv_host::Instance& instance, const Settings& settings)
{
    for (const auto& [id, raw] : settings)
        instance.set (lv2::symbolOf (params::get (id)), lv2::portValueFromRaw (params::get (id), raw));
}

// The processor's state bytes that the LV2 state carries.
juce::MemoryBlock stateBytes (const SavedState& saved)
{
    // The instance was given its URID map by the same shared world, so mapping the URI again
    // yields the very number the plug-in stored under.
    const auto key = world().map (lv2::stateKey);
    EXPECT_EQ (saved.properties.count (key), 1u);
    const auto& [type, text] = saved.properties.at (key);
    EXPECT_EQ (type, world().map (LV2_ATOM__String));
    juce::MemoryBlock bytes;
    // Reading through c_str() ends the text at its first null, so it doesn't matter whether the
    // stored size counted a terminator. The encoding is JUCE's own variant, not standard Base64.
    EXPECT_TRUE (bytes.fromBase64Encoding (juce::String::fromUTF8 (text.c_str())));
    return bytes;
}
} // namespace

namespace
{
// The plain model's controls for settings given as parameter values.
reference::RawControls modelControls (const Settings& settings)
{
    reference::RawControls c;
    // The model takes parameter values as they are. Bypass is not turned round here as it is for
    // the enabled port.
    for (const auto& [id, raw] : settings)
        c[id] = raw;
    return c;
}

// Renders the reference for PlaysWhatThePlainModelOfTheEchoComputes, in the same block size as the
// LV2 instance it is compared with. It works in place on a copy of the input, and the last block
// may be short: 96000 frames in blocks of 333 leave 96.
Stereo playModel (const Settings& settings, const Stereo& input, int blockSize)
{
    reference::Echo model;
    model.prepare (rate);
    Stereo output = input;
    const juce::ScopedNoDenormals noDenormals; // as the plug-in runs
    for (std::size_t start = 0; start < output[0].size(); start += (std::size_t) blockSize)
    {
        const int n = (int) std::min ((std::size_t) blockSize, output[0].size() - start);
        model.processBlock (modelControls (settings), 120.0, output[0].data() + start, output[1].data() + start, n);
    }
    return output;
}

// Noise, a silence, then noise again.
Stereo noiseWithAGap (int noiseFrames, int silentFrames, unsigned seed)
{
    // One run of noise is made and its middle blanked, so a single seed settles both bursts. With
    // 12000 noisy and 72000 silent frames, the sound stops at frame 12000 and returns at 84000,
    // for 96000 in all.
    auto input = lilv_host::noise (noiseFrames * 2 + silentFrames, seed);
    for (auto& channel : input)
        std::fill (channel.begin() + noiseFrames, channel.begin() + noiseFrames + silentFrames, 0.0f);
    return input;
}
} // namespace

// The bundle is the build that ships, optimised across its files as the tests' own build is not:
// it must still compute what the plain model of the echo does (the mix gains within the bound
// their own sines allow).
TEST (Lv2Bundle, PlaysWhatThePlainModelOfTheEchoComputes)
{
    struct Case
    {
        Settings settings;
        int blockSize;
    };
    const Case cases[] = {
        { { { ids::sync, 0.0f }, { ids::time, 40.0f }, { ids::feedback, 0.0f }, { ids::mix, 60.0f } }, 32 },
        { { { ids::sync, 0.0f }, { ids::time, 40.0f }, { ids::feedback, 0.0f }, { ids::mix, 60.0f } }, 512 },
        { { { ids::feedback, 85.0f },
            { ids::tone, -40.0f },
            { ids::highpass, 300.0f },
            { ids::lowpass, 2500.0f },
            { ids::stereo, 1.0f },
            { ids::mix, 70.0f } },
          64 },
        { { { ids::note, 9.0f }, { ids::stereo, 2.0f } }, 333 },
        // The ducker and the motion through sound, a silence it sleeps in and sound again.
        { { { ids::sync, 0.0f }, { ids::time, 40.0f }, { ids::duck, 90.0f }, { ids::motion, 100.0f } }, 128 },
        { { { ids::feedback, 60.0f }, { ids::stereo, 1.0f }, { ids::duck, 40.0f }, { ids::motion, 30.0f } }, 512 },
    };
    // A second and a half: where nothing feeds back, the echo dies away to exact zero within it
    // and the instance sleeps until the noise wakes it.
    const auto input = noiseWithAGap ((int) rate / 4, (int) rate * 3 / 2, 11);
    for (const auto& [settings, blockSize] : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        lilv_host::Instance lv2 (world(), rate, blockSize);
        setPorts (lv2, settings);
        const auto played = lv2.play (input);
        const auto expected = playModel (settings, input, blockSize);
        int mismatches = 0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < input[c].size(); ++i)
                if (! (std::abs (played[c][i] - expected[c][i]) <= reference::mixTolerance) && mismatches++ < 5)
                    ADD_FAILURE() << "channel " << c << ", frame " << i << ": " << played[c][i] << " against "
                                  << expected[c][i];
        EXPECT_EQ (mismatches, 0);
    }
}

#ifdef ZU_RENDER_PATH
namespace
{
void writeWav (const juce::File& file, const std::vector<float>& samples)
{
    juce::AudioBuffer<float> audio (1, (int) samples.size());
    std::copy (samples.begin(), samples.end(), audio.getWritePointer (0));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

Stereo readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    Stereo channels ((std::size_t) audio.getNumChannels());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        channels[(std::size_t) c].assign (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples());
    return channels;
}
} // namespace

// A mono track through the mono variant sounds as the renderer makes a mono file sound through the
// VST3 (its processor in the mono layout), to the bit: with the modes that send the echo across
// the channels too, whose right side a stereo plug-in on a mono track would lose.
TEST (Lv2Bundle, TheMonoVariantPlaysAMonoTrackAsTheRendererDoes)
{
    constexpr double preroll = 0.25, tail = 0.5; // the renderer's warm-up and the tail asked of it
    const auto folder = juce::File::createTempFile ("zu-lv2-mono");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = lilv_host::noise ((int) rate / 2, 31, 1)[0];
    writeWav (folder.getChildFile ("in.wav"), input);

    const std::vector<std::pair<const char*, const char*>> modes { { "Ping-pong", "1" }, { "Cross", "3" } };
    for (const auto& [mode, index] : modes)
    {
        SCOPED_TRACE (mode);
        const Settings settings { { ids::sync, 0.0f },
                                  { ids::time, 180.0f },
                                  { ids::feedback, 60.0f },
                                  { ids::mix, 50.0f },
                                  { ids::stereo, (float) std::atof (index) } };
        const auto output = folder.getChildFile (juce::String ("out-") + index + ".wav");
        juce::StringArray command { ZU_RENDER_PATH, "--plugin", ZU_BUNDLE_PATH,          "--bpm", "120", "--tail",
                                    "0.5",          "--out",    output.getFullPathName() };
        for (const auto& [id, raw] : settings)
            command.addArray ({ "--set", juce::String (id) + "=" + juce::String (raw) });
        command.add (folder.getChildFile ("in.wav").getFullPathName());
        juce::ChildProcess renderer;
        ASSERT_TRUE (renderer.start (command));
        const auto said = renderer.readAllProcessOutput();
        ASSERT_EQ (renderer.getExitCode(), 0u) << said;
        const auto rendered = readWav (output);
        ASSERT_EQ (rendered.size(), 1u) << said;

        lilv_host::Instance lv2 (world(), rate, block, 120.0, lv2::mono.uri);
        setPorts (lv2, settings);
        lv2.play ({ std::vector<float> ((std::size_t) (preroll * rate)) });
        auto track = input;
        track.resize (track.size() + (std::size_t) (tail * rate));
        const auto played = lv2.play ({ track });
        EXPECT_NE (difference (played, { track }), "") << "no echo";
        EXPECT_EQ (difference (played, rendered), "");
    }
    folder.deleteRecursively();
}
#endif

TEST (Lv2Bundle, StateRestoresValuesAndSoundInANewInstance)
{
    const auto input = lilv_host::noise ((int) rate / 2, 8);
    const auto expected = playLv2 (stateSettings, input);

    lilv_host::Instance original (world(), rate, block);
    setPorts (original, stateSettings);
    // A plug-in reads its control ports when it runs, so a block is played to bring the new values
    // in before the state is saved. The noise itself must leave no trace: the expected render
    // comes from an instance that never heard it.
    original.play (lilv_host::noise (block, 9));
    auto saved = save (original);

    // A host restores the plug-in's state and its own port values together.
    lilv_host::Instance restored (world(), rate, block);
    restore (restored, saved);
    // Copies the host's value for every control port, so the ports and the restored state agree
    // when the first block runs.
    restored.controls() = original.controls();
    EXPECT_EQ (difference (restored.play (input), expected), "");
    // Saved after playing, so this also shows that running with the restored values doesn't alter
    // them: the second save has to match the first byte for byte.
    EXPECT_EQ (stateBytes (save (restored)), stateBytes (saved));

    // A session saved before the ports existed restores the state alone: the ports, left at
    // their defaults, do not undo it.
    lilv_host::Instance stateOnly (world(), rate, block);
    restore (stateOnly, saved);
    // The ports still hold defaults that differ from the state, so the plug-in passes only if its
    // first run doesn't simply copy the port values over what was restored.
    EXPECT_EQ (difference (stateOnly.play (input), expected), "");
}

TEST (Lv2Bundle, StateLoadsIntoTheVst3)
{
    lilv_host::Instance lv2 (world(), rate, block);
    setPorts (lv2, stateSettings);
    // Runs one block so that the port values reach the processor before its state is saved.
    lv2.play (lilv_host::noise (block, 10));
    const auto bytes = stateBytes (save (lv2));

    // What a host hands the VST3 bundle: the plug-in's own state as the component's state.
    auto vst3 = loadVst3();
    host::setComponentState (*vst3, bytes);

    // The parameters are compared to within float rounding, since their values have been through
    // the state document and back to 0 to 1. The render below then has to agree bit for bit.
    for (const auto& [id, raw] : stateSettings)
        EXPECT_FLOAT_EQ (vst3Parameter (*vst3, id).getValue(), normalised (params::get (id), raw)) << id;
    const auto input = lilv_host::noise ((int) rate / 2, 11);
    EXPECT_EQ (difference (playVst3 (*vst3, input), playLv2 (stateSettings, input)), "");
}

namespace
{
// The value of every parameter in a processor state document, by ID.
std::map<std::string, double> valuesIn (const juce::MemoryBlock& processorState)
{
    // The document holds raw values rather than normalised ones. Bytes that don't decode to XML
    // give an empty map, which expectTheTablesValues reports at its first lookup.
    std::map<std::string, double> values;
    const auto document =
        juce::AudioProcessor::getXmlFromBinary (processorState.getData(), (int) processorState.getSize());
    if (document != nullptr)
        for (const auto* parameter : document->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id").toStdString()] = parameter->getDoubleAttribute ("value");
    return values;
}

// The table's values for every parameter the preset carries, and the bypass as it was before.
void expectTheTablesValues (const presets::Preset& preset, const std::map<std::string, double>& values,
                            double bypassBefore)
{
    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        const auto it = values.find (params::table[i].id);
        ASSERT_NE (it, values.end()) << params::table[i].id;
        const auto expected = params::presetsCarry (params::table[i].id) ? preset.values[i] : (float) bypassBefore;
        EXPECT_EQ ((float) it->second, expected) << params::table[i].id;
    }
}

// lilv calls this for each port value in a preset, with the Instance as the user data. The value
// is already on the port's scale, so it needs no portValueFromRaw. It lands in the host's own
// store and reaches the plug-in at the next play().
void setPortFromPreset (const char* symbol, void* instance, const void* value, std::uint32_t size, std::uint32_t)
{
    if (size == sizeof (float))
        static_cast<lilv_host::Instance*> (instance)->set (symbol, *static_cast<const float*> (value));
}

// What the renderer does with a preset: each value set as the parameter's text.
void setLikeTheRenderer (juce::AudioPluginInstance& plugin, const presets::Preset& preset)
{
    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        const auto& p = params::table[i];
        if (! params::presetsCarry (p.id))
            continue;
        auto& parameter = vst3Parameter (plugin, p.id);
        parameter.setValueNotifyingHost (p.isNumber() ? parameter.getValueForText (juce::String (preset.values[i]))
                                                      : normalised (p, preset.values[i]));
    }
}
} // namespace

// Every factory preset, as the VST3 preset file the build wrote and as the LV2 bundle lists it,
// loads exactly the table's values and leaves the bypass as it was (on, here, as a host sets it);
// the VST3 file sounds as the renderer's --preset does.
TEST (Presets, EveryPresetLoadsTheTablesValuesInBothFormats)
{
    // The variant for mono tracks lists them too.
    auto* monoPresets = lilv_plugin_get_related (world().plugin (lv2::mono.uri), world().node (LV2_PRESETS__Preset));
    EXPECT_EQ ((std::size_t) lilv_nodes_size (monoPresets), presets::table.size());
    lilv_nodes_free (monoPresets);
    auto* presetNodes = lilv_plugin_get_related (world().plugin(), world().node (LV2_PRESETS__Preset));
    ASSERT_EQ ((std::size_t) lilv_nodes_size (presetNodes), presets::table.size());
    std::map<std::string, const LilvNode*> lv2Presets;
    LILV_FOREACH (nodes, it, presetNodes)
    {
        const auto* node = lilv_nodes_get (presetNodes, it);
        lilv_world_load_resource (world().world(), node);
        auto* label = lilv_world_get (world().world(), node, world().node (LILV_NS_RDFS "label"), nullptr);
        ASSERT_NE (label, nullptr);
        lv2Presets[lilv_node_as_string (label)] = node;
        lilv_node_free (label);
    }

    for (const auto& preset : presets::table)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (juce::File (ZU_VST3_PRESETS_DIR)
                         .getChildFile (juce::String (preset.name) + ".vstpreset")
                         .loadFileAsData (file));
        EXPECT_EQ (std::string (static_cast<const char*> (file.getData()), 4), "VST3");
        auto bypassed = loadVst3();
        vst3Parameter (*bypassed, ids::bypass).setValueNotifyingHost (1.0f);
        playVst3 (*bypassed, lilv_host::noise (block, 12)); // which hands the processor the change
        ASSERT_TRUE (host::loadPresetFile (*bypassed, file));
        expectTheTablesValues (preset, valuesIn (host::componentState (*bypassed)), 1.0);
        auto vst3 = loadVst3();
        ASSERT_TRUE (host::loadPresetFile (*vst3, file));
        expectTheTablesValues (preset, valuesIn (host::componentState (*vst3)), 0.0);

        const auto input = lilv_host::noise ((int) rate / 4, 12);
        auto rendered = loadVst3();
        setLikeTheRenderer (*rendered, preset);
        EXPECT_EQ (difference (playVst3 (*vst3, input), playVst3 (*rendered, input)), "");

        ASSERT_EQ (lv2Presets.count (preset.name), 1u);
        auto* state = lilv_state_new_from_world (world().world(), world().mapFeature(), lv2Presets[preset.name]);
        ASSERT_NE (state, nullptr);
        lilv_host::Instance lv2 (world(), rate, block);
        lv2.set ("enabled", 0.0f);
        lv2.play (lilv_host::noise (block, 13));
        lilv_state_restore (state, lv2.instance(), setPortFromPreset, &lv2, 0, nullptr);
        lilv_state_free (state);
        lv2.play (lilv_host::noise (block, 13));
        expectTheTablesValues (preset, valuesIn (stateBytes (save (lv2))), 1.0);
    }
    lilv_nodes_free (presetNodes);
}

#ifdef ZU_SAVE_PRESET_PATH
// A preset saved as the LV2 build's window saves it: lv2info lists it among the plug-in's presets,
// and a lilv host that restores it plays what the same settings on the ports play, with the
// preset's name in the plug-in's state; restored where the bypass is on, it leaves it on.
TEST (Presets, AUserPresetSavedInTheWindowIsFoundAndRestoredByLv2Hosts)
{
    const auto home = juce::File::createTempFile ("zu-lv2-home");
    ASSERT_TRUE (home.createDirectory());
    const juce::String name = "Lead \"Echo\" 2/3";
    juce::ChildProcess saver;
    ASSERT_TRUE (saver.start (juce::StringArray { "env", "HOME=" + home.getFullPathName(), ZU_SAVE_PRESET_PATH, "--set",
                                                  "feedback=63", "--set", "mix=41", "--set", "stereo=Wide", name }));
    const auto said = saver.readAllProcessOutput();
    ASSERT_EQ (saver.getExitCode(), 0u) << said;
    const auto bundle = home.getChildFile (".lv2/ZU Delay - Lead _Echo_ 2_3.lv2");
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << said;

    juce::ChildProcess info;
    const auto path =
        home.getFullPathName() + "/.lv2:" + juce::File (ZU_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName();
    ASSERT_TRUE (info.start (juce::StringArray { "env", "LV2_PATH=" + path, "lv2info", ZU_LV2_URI }));
    EXPECT_TRUE (info.readAllProcessOutput().contains (name));

    auto* bundleUri = lilv_new_file_uri (world().world(), nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (world().world(), bundleUri);
    auto* presetNodes = lilv_plugin_get_related (world().plugin(), world().node (LV2_PRESETS__Preset));
    LilvState* state = nullptr;
    LILV_FOREACH (nodes, it, presetNodes)
    {
        const auto* node = lilv_nodes_get (presetNodes, it);
        lilv_world_load_resource (world().world(), node);
        auto* label = lilv_world_get (world().world(), node, world().node (LILV_NS_RDFS "label"), nullptr);
        if (label != nullptr && juce::String::fromUTF8 (lilv_node_as_string (label)) == name)
            state = lilv_state_new_from_world (world().world(), world().mapFeature(), node);
        lilv_node_free (label);
    }
    lilv_nodes_free (presetNodes);
    ASSERT_NE (state, nullptr);

    lilv_host::Instance restored (world(), rate, block);
    lilv_state_restore (state, restored.instance(), setPortFromPreset, &restored, 0, nullptr);
    lilv_host::Instance bypassed (world(), rate, block);
    bypassed.set ("enabled", 0.0f);
    bypassed.play (lilv_host::noise (block, 20));
    lilv_state_restore (state, bypassed.instance(), setPortFromPreset, &bypassed, 0, nullptr);
    lilv_state_free (state);
    bypassed.play (lilv_host::noise (block, 20));
    EXPECT_EQ (bypassed.get ("enabled"), 0.0f);
    EXPECT_EQ (valuesIn (stateBytes (save (bypassed)))[ids::bypass], 1.0);
    EXPECT_EQ (valuesIn (stateBytes (save (bypassed)))[ids::feedback], 63.0);
    lilv_host::Instance set (world(), rate, block);
    setPorts (set, { { "feedback", 63.0f }, { "mix", 41.0f }, { "stereo", 2.0f } });
    const auto input = lilv_host::noise ((int) rate / 4, 21);
    EXPECT_EQ (difference (restored.play (input), set.play (input)), "");
    const auto bytes = stateBytes (save (restored));
    const auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("presetName"), name);

    lilv_world_unload_bundle (world().world(), bundleUri);
    lilv_node_free (bundleUri);
    home.deleteRecursively();
}

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

// A disk that fills up, for real (a small file system of a child process's own): saving over a
// preset and saving a new one fail with a line and a non-zero exit, and both formats keep the
// preset they had, byte for byte.
TEST (Presets, AFullDiskKeepsBothFormatsOfAPresetAsTheyWere)
{
    const auto home = juce::File::createTempFile ("zu-lv2-full-home");
    ASSERT_TRUE (home.createDirectory());
    const auto failures = testing_support::onSmallDisk (
        home, 128,
        [&home]
        {
            std::vector<std::string> wrong;
            const auto check = [&wrong] (bool ok, const std::string& what)
            {
                if (! ok)
                    wrong.push_back (what);
            };
            const auto saveAs = [&home] (const juce::String& name, const juce::String& feedback, juce::String& said)
            {
                juce::ChildProcess saver;
                if (! saver.start (juce::StringArray { "env", "HOME=" + home.getFullPathName(), ZU_SAVE_PRESET_PATH,
                                                       "--set", "feedback=" + feedback, name }))
                    return -1;
                said = saver.readAllProcessOutput();
                saver.waitForProcessToFinish (60000);
                return (int) saver.getExitCode();
            };
            const auto vst3 = home.getChildFile (".vst3/presets/Velmora Audio/ZU Delay/Kept.vstpreset");
            const auto lv2 = home.getChildFile (".lv2/ZU Delay - Kept.lv2/preset.ttl");
            juce::String said;
            check (saveAs ("Kept", "25", said) == 0, "saved before the disk filled: " + said.toStdString());
            const auto vst3Before = bytesOf (vst3), lv2Before = bytesOf (lv2);
            check (vst3Before.getSize() > 0 && lv2Before.getSize() > 0, "both formats written");
            testing_support::fillDisk (home);
            check (saveAs ("Kept", "75", said) != 0, "saving over it fails");
            check (said.contains ("the disk is full"), "the line says why: " + said.toStdString());
            check (bytesOf (vst3) == vst3Before, "the VST3 preset is as it was");
            check (bytesOf (lv2) == lv2Before, "the LV2 preset is as it was");
            check (saveAs ("Fresh", "75", said) != 0, "a new preset fails");
            check (! home.getChildFile (".vst3/presets/Velmora Audio/ZU Delay/Fresh.vstpreset").exists(),
                   "no new VST3 file");
            check (! home.getChildFile (".lv2/ZU Delay - Fresh.lv2").exists(), "no new LV2 bundle");
            return wrong;
        });
    home.deleteRecursively();
    if (! failures.has_value())
        GTEST_SKIP() << "this machine lets no process mount a file system of its own";
    for (const auto& f : *failures)
        ADD_FAILURE() << f;
}
#endif
