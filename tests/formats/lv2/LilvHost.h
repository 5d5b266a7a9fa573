#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A small LV2 host on lilv, for tests: it loads the built bundle, gives the plug-in the features
// it asks for, holds every control port's value as a host does and plays stereo buffers through
// it in blocks, telling it the tempo on the transport port. It plays either variant of the
// plug-in: the stereo one unless told the URI of another.
namespace lilv_host
{
using Stereo = std::vector<std::vector<float>>; // one buffer per channel: two, or one for mono

class World
{
public:
    World();
    ~World();
    const LilvPlugin* plugin() const { return zu; }
    // The bundle's plug-in with this URI (throws when it has none).
    const LilvPlugin* plugin (const char* uri) const;
    LilvWorld* world() const { return lilv; }
    LilvNode* node (const char* uri);

    LV2_URID map (const char* uri);
    LV2_URID_Map* mapFeature() { return &mapper; }
    const char* unmap (LV2_URID id) const;

private:
    LilvWorld* lilv = nullptr;
    const LilvPlugin* zu = nullptr;
    std::vector<LilvNode*> nodes;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapper {};
};

class Instance
{
public:
    Instance (World& world, double sampleRate, int blockSize, double bpm = 120.0, const char* pluginUri = ZU_LV2_URI);
    ~Instance();

    void set (const std::string& symbol, float value);
    float get (const std::string& symbol) const;
    // What the plug-in left in an output control port at its last run.
    float output (const std::string& symbol) const;
    // Every output control port, by symbol, with its index.
    const std::map<std::string, unsigned>& outputPorts() const { return outputIndices; }
    unsigned indexOf (const std::string& symbol) const { return indices.at (symbol); }
    Stereo play (const Stereo& input);
    // An atom for the event input (as an interface writes one with atom:eventTransfer), sent
    // with the next block.
    void send (const void* atom, std::uint32_t size);

    LilvInstance* instance() const { return lilv; }
    // The host's side of every control port, by symbol.
    std::map<std::string, float>& controls() { return values; }

private:
    void writeTransport (bool announce);

    World& world;
    int block;
    double bpm;
    LilvInstance* lilv = nullptr;
    std::map<std::string, float> values;
    std::map<std::string, unsigned> indices;
    std::map<std::string, unsigned> outputIndices;
    std::vector<float> controlStore; // one float per port index, connected to the plug-in
    std::vector<std::vector<float>> in, out;
    std::vector<std::uint64_t> eventBuffer;
    std::vector<std::vector<std::uint8_t>> pendingEvents;
    bool announced = false;
    LV2_Options_Option options[3] {};
    std::int32_t maxBlock = 0;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    const LV2_Feature* features[4] {};
};

Stereo noise (int frames, unsigned seed, std::size_t channels = 2);
} // namespace lilv_host
