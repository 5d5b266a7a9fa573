/*
 * Hosts an LV2 plug-in through lilv, so that tests can set its real ports and run audio through
 * it. World loads the bundle, numbers URIs and owns the nodes it hands out; Instance instantiates
 * a plug-in, connects its ports to memory of its own and runs it block by block. Values set by
 * symbol and atoms sent are only stored at first, and play() hands them over before a run. A World
 * must outlive its Instances, which keep using its map.
 */
#include "formats/lv2/LilvHost.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/time/time.h>

#include <random>
#include <stdexcept>

namespace lilv_host
{
// Loads the built bundle alone (with the LV2 vocabularies its Turtle uses), never a copy installed
// elsewhere.
World::World() : lilv (lilv_world_new())
{
    lilv_world_load_specifications (lilv);
    lilv_world_load_plugin_classes (lilv);
    // The closing slash is needed: LV2 bundle URIs name a directory.
    auto* bundle = lilv_new_file_uri (lilv, nullptr, ZU_LV2_BUNDLE_PATH "/");
    lilv_world_load_bundle (lilv, bundle);
    lilv_node_free (bundle);
    auto* uri = lilv_new_uri (lilv, ZU_LV2_URI);
    zu = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilv), uri);
    lilv_node_free (uri);
    if (zu == nullptr)
        throw std::runtime_error ("no plug-in " ZU_LV2_URI " in " ZU_LV2_BUNDLE_PATH);
    // The plug-in calls back through this pointer, so the World must stay at its address while a
    // plug-in uses the map.
    mapper.handle = this;
    mapper.map = [] (LV2_URID_Map_Handle handle, const char* u) { return static_cast<World*> (handle)->map (u); };
}

// Nodes belong to the lilv world they came from, so they are freed before it.
World::~World()
{
    for (auto* n : nodes)
        lilv_node_free (n);
    lilv_world_free (lilv);
}

const LilvPlugin* World::plugin (const char* uri) const
{
    auto* node = lilv_new_uri (lilv, uri);
    const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilv), node);
    lilv_node_free (node);
    if (found == nullptr)
        throw std::runtime_error (std::string ("no plug-in ") + uri + " in " ZU_LV2_BUNDLE_PATH);
    return found;
}

// The caller must not free the node: it stays in the list until the World goes. Each call makes a
// new one, even for a URI asked for before.
LilvNode* World::node (const char* uri)
{
    nodes.push_back (lilv_new_uri (lilv, uri));
    return nodes.back();
}

// Numbers count up from 1, since LV2 keeps 0 for no URID. The first URI gets 1, the second 2, and
// asking for the first again gives 1 and adds nothing, so number n is found at uris[n - 1].
LV2_URID World::map (const char* uri)
{
    const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.emplace_back (uri);
    return it->second;
}

const char* World::unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

Instance::Instance (World& w, double sampleRate, int blockSize, double tempo, const char* pluginUri)
    : world (w), block (blockSize), bpm (tempo), maxBlock (blockSize)
{
    // The option points at maxBlock itself and gives the size of an int32, so that member must
    // keep this type and its place. LV2 ends the option and feature arrays with a zeroed entry, so
    // what follows the entries filled here must stay zero.
    options[0] = { LV2_OPTIONS_INSTANCE,      0,        world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                   world.map (LV2_ATOM__Int), &maxBlock };
    mapFeature = { LV2_URID__map, world.mapFeature() };
    optionsFeature = { LV2_OPTIONS__options, options };
    // Promises that no run exceeds maxBlock frames, which play() keeps by cutting its input into
    // blocks.
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features[0] = &mapFeature;
    features[1] = &optionsFeature;
    features[2] = &boundedFeature;

    const auto* plugin = world.plugin (pluginUri);
    lilv = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (lilv == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized before the ports are connected: the plug-in keeps pointers to these elements, so
    // resizing this store or the audio buffers later would leave it with dangling ones.
    controlStore.assign (numPorts, 0.0f);
    auto* controlClass = world.node (LV2_CORE__ControlPort);
    auto* inputClass = world.node (LV2_CORE__InputPort);
    auto* outputClass = world.node (LV2_CORE__OutputPort);
    auto* audioClass = world.node (LV2_CORE__AudioPort);
    const auto channels = lilv_plugin_get_num_ports_of_class (plugin, audioClass, inputClass, nullptr);
    if (channels != lilv_plugin_get_num_ports_of_class (plugin, audioClass, outputClass, nullptr))
        throw std::runtime_error ("the plug-in has not as many audio outputs as inputs");
    in.assign (channels, std::vector<float> ((std::size_t) block));
    out.assign (channels, std::vector<float> ((std::size_t) block));
    // The elements are 64 bits wide, which gives atoms the 8-byte alignment they need; 1024 of
    // them hold 8192 bytes.
    eventBuffer.assign (1024, 0);
    int audioIn = 0, audioOut = 0;
    for (unsigned i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, controlClass) && ! input)
        {
            outputIndices[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
            lilv_instance_connect_port (lilv, i, &controlStore[i]);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // Stays null for a port that states no default, which then starts at 0. A node
            // returned here is the caller's to free.
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            indices[symbol] = i;
            values[symbol] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (lilv, i, &controlStore[i]);
        }
        else if (lilv_port_is_a (plugin, port, audioClass))
            lilv_instance_connect_port (
                lilv, i, input ? in[(std::size_t) audioIn++].data() : out[(std::size_t) audioOut++].data());
        else
            lilv_instance_connect_port (lilv, i, eventBuffer.data());
    }
    lilv_instance_activate (lilv);
}

Instance::~Instance()
{
    lilv_instance_deactivate (lilv);
    lilv_instance_free (lilv);
}

// Changes the stored value only; the port sees it when play() starts its next block. An unknown
// symbol throws, so a misspelt name cannot pass unnoticed.
void Instance::set (const std::string& symbol, float value)
{
    if (values.count (symbol) == 0)
        throw std::runtime_error ("no control port " + symbol);
    values[symbol] = value;
}

float Instance::get (const std::string& symbol) const { return values.at (symbol); }

// Reads what the plug-in last left in the connected port, which is 0 until something has been
// written there.
float Instance::output (const std::string& symbol) const { return controlStore[outputIndices.at (symbol)]; }

// An empty event sequence, or one that holds the transport's tempo (sent once, as hosts send a
// position only when it changes).
void Instance::writeTransport (bool announce)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, world.mapFeature());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (eventBuffer.data()),
                               eventBuffer.size() * sizeof (std::uint64_t));
    LV2_Atom_Forge_Frame sequence;
    // Unit 0 means that time stamps in the sequence count frames.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    if (announce)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, world.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) bpm);
        lv2_atom_forge_key (&forge, world.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_pop (&forge, &object);
    }
    // The stored bytes go in as they are after a time stamp, so each must be a whole atom, header
    // included. The forge pads each write to 8 bytes, which keeps the next event aligned.
    for (const auto& atom : pendingEvents)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_write (&forge, atom.data(), (std::uint32_t) atom.size());
    }
    // Emptied so that each atom reaches the plug-in in one block alone.
    pendingEvents.clear();
    lv2_atom_forge_pop (&forge, &sequence);
}

// Copies the bytes, so the caller's atom may go as soon as this returns. Atoms sent before a
// play() all arrive at the first frame of its first block.
void Instance::send (const void* atom, std::uint32_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (atom);
    pendingEvents.emplace_back (bytes, bytes + size);
}

Stereo Instance::play (const Stereo& input)
{
    if (input.size() != in.size())
        throw std::runtime_error ("the input has not as many channels as the plug-in");
    const auto frames = input[0].size();
    Stereo result (in.size(), std::vector<float> (frames));
    // The last block may be short: 1000 frames in blocks of 480 run as 480, 480 and 40.
    for (std::size_t start = 0; start < frames; start += (std::size_t) block)
    {
        const auto n = std::min ((std::size_t) block, frames - start);
        for (const auto& [symbol, value] : values)
            controlStore[indices[symbol]] = value;
        // Written anew for each block, even with nothing to tell, or the plug-in would meet the
        // last block's events again. The tempo goes out once in the Instance's life, not once per
        // play().
        writeTransport (! announced);
        announced = true;
        for (std::size_t c = 0; c < in.size(); ++c)
            std::copy (input[c].begin() + (long) start, input[c].begin() + (long) (start + n), in[c].begin());
        lilv_instance_run (lilv, (std::uint32_t) n);
        for (std::size_t c = 0; c < out.size(); ++c)
            std::copy (out[c].begin(), out[c].begin() + (long) n, result[c].begin() + (long) start);
    }
    return result;
}

// One generator fills the channels in turn, so they differ from each other, while the same seed
// and sizes give the same noise again. Levels stay within half of full scale.
Stereo noise (int frames, unsigned seed, std::size_t channels)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);
    Stereo result (channels, std::vector<float> ((std::size_t) frames));
    for (auto& channel : result)
        for (auto& sample : channel)
            sample = level (random);
    return result;
}
} // namespace lilv_host
