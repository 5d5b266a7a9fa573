// zu_lv2_timer: times an LV2 plug-in's run calls, so that ZU Delay's LV2 build and the echo
// plug-ins that Debian ships can be compared on one machine under the same conditions.
//
//   zu_lv2_timer [--rate HZ] [--block FRAMES] [--seconds S] [--warmup S] [--input noise|silence]
//                [--set SYMBOL=VALUE]... [--show-outputs] PLUGIN-URI
//
// Prints one line: uri=... frames=N median_ns_per_frame=X mean_ns_per_frame=Y out_rms=Z
// clock_ns=C raw_mean_ns_per_frame=R, where a frame is one sample on each channel and only the
// run calls themselves are timed. A call's time is read off the clock on either side of it, and
// such a reading also holds part of the clock's own two reads: C, what back-to-back readings show
// on average, is taken off every call (R keeps it in). On a virtual machine C can be 15 to 30 ns,
// a tenth of a 32-frame call, which would flatten every comparison between block sizes. (A mean,
// not a median: such clocks tick in steps of 10 ns, and only the mean of many readings falls
// between the steps; the slowest hundredth, the interrupted ones, is left out.)

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{

// Large enough for every event sequence the plug-ins here exchange in one block.
constexpr uint32_t kSequenceBytes = 1 << 15;

[[noreturn]] void fail (int code, const std::string& message)
{
    std::fprintf (stderr, "zu_lv2_timer: %s\n", message.c_str());
    std::exit (code);
}

// ---------------------------------------------------------------------------------------------
struct Setting
{
    std::string symbol;
    double value;
};

struct Options
{
    std::string uri;
    double rate = 48000.0;
    uint32_t block = 512;
    double seconds = 20.0;
    double warmup = 2.0;
    bool noise = true;
    bool showOutputs = false;
    std::vector<Setting> sets;
};

double parseNumber (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    if (text.empty() || *end != '\0' || ! std::isfinite (value))
        fail (2, "not a number for " + what + ": '" + text + "'");
    return value;
}

Options parseOptions (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
                fail (2, arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--rate")
            o.rate = parseNumber (next(), arg);
        else if (arg == "--block")
            o.block = (uint32_t) std::clamp (parseNumber (next(), arg), 0.0, 1e6);
        else if (arg == "--seconds")
            o.seconds = parseNumber (next(), arg);
        else if (arg == "--warmup")
            o.warmup = parseNumber (next(), arg);
        else if (arg == "--input")
        {
            const auto kind = next();
            if (kind != "noise" && kind != "silence")
                fail (2, "--input takes noise or silence, not '" + kind + "'");
            o.noise = kind == "noise";
        }
        else if (arg == "--set")
        {
            const auto pair = next();
            const auto eq = pair.find ('=');
            if (eq == std::string::npos || eq == 0)
                fail (2, "--set takes SYMBOL=VALUE, not '" + pair + "'");
            o.sets.push_back ({ pair.substr (0, eq), parseNumber (pair.substr (eq + 1), pair.substr (0, eq)) });
        }
        else if (arg == "--show-outputs")
            o.showOutputs = true;
        else if (arg.rfind ("--", 0) == 0 || ! o.uri.empty())
            fail (2, "unexpected argument '" + arg + "'");
        else
            o.uri = arg;
    }
    if (o.uri.empty())
        fail (2,
              "usage: zu_lv2_timer [--rate HZ] [--block FRAMES] [--seconds S] [--warmup S] "
              "[--input noise|silence] [--set SYMBOL=VALUE]... [--show-outputs] PLUGIN-URI");
    if (o.rate < 1000 || o.block < 1 || o.block > 65536 || o.seconds <= 0 || o.warmup < 0)
        fail (2, "rate, block, seconds or warm-up out of range");
    return o;
}

// ---------------------------------------------------------------------------------------------
// A real map: plug-ins compare URIDs they mapped themselves with ones the host writes, and some
// map from their own threads.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        std::lock_guard<std::mutex> lock (mutex);
        const auto [it, added] = ids.try_emplace (uri, (LV2_URID) uris.size() + 1);
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    const char* unmap (LV2_URID id)
    {
        std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                                 return static_cast<UridMap*> (h)->map (uri);
                             } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) {
                                     return static_cast<UridMap*> (h)->unmap (id);
                                 } };

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque, so that returned strings never move
};

// ---------------------------------------------------------------------------------------------
// Plug-ins hand slow jobs (file loading, big allocations) to a worker thread. Here they run between
// run calls, outside the timed region, as if a worker thread had finished them by the next block.
class Worker
{
public:
    Worker() { requests.reserve (kSequenceBytes); }

    void attach (LilvInstance* instance)
    {
        handle = lilv_instance_get_handle (instance);
        iface = static_cast<const LV2_Worker_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
    }

    void drain()
    {
        if (iface == nullptr)
        {
            requests.clear();
            return;
        }
        // A response may schedule further work; a few rounds settle any sensible plug-in.
        for (int round = 0; round < 8 && ! requests.empty(); ++round)
        {
            jobs.assign (requests.begin(), requests.end()); // keeps the reserved capacity
            requests.clear();
            forEach (jobs,
                     [this] (uint32_t size, const void* data) { iface->work (handle, &respond, this, size, data); });
            forEach (responses,
                     [this] (uint32_t size, const void* data) { iface->work_response (handle, size, data); });
            responses.clear();
        }
        if (iface->end_run != nullptr)
            iface->end_run (handle);
    }

    LV2_Worker_Schedule schedule { this, &scheduleWork };

private:
    // Scheduling happens inside the timed run call, so it must not allocate: requests that do not
    // fit the reserved queue are refused, as a real host with a fixed ring buffer would.
    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto& queue = static_cast<Worker*> (h)->requests;
        if (queue.size() + entryBytes (size) > queue.capacity())
            return LV2_WORKER_ERR_NO_SPACE;
        append (queue, size, data);
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        append (static_cast<Worker*> (h)->responses, size, data);
        return LV2_WORKER_SUCCESS;
    }

    // Entries stay 8-byte aligned, since plug-ins cast their messages back to structs.
    static size_t entryBytes (uint32_t size) { return 8 + ((size + 7u) & ~7u); }

    static void append (std::vector<uint8_t>& queue, uint32_t size, const void* data)
    {
        const size_t at = queue.size();
        queue.resize (at + entryBytes (size));
        std::memcpy (queue.data() + at, &size, sizeof size);
        std::memcpy (queue.data() + at + 8, data, size);
    }

    template <typename Fn>
    static void forEach (const std::vector<uint8_t>& queue, Fn&& fn)
    {
        for (size_t at = 0; at < queue.size();)
        {
            uint32_t size;
            std::memcpy (&size, queue.data() + at, sizeof size);
            fn (size, queue.data() + at + 8);
            at += entryBytes (size);
        }
    }

    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<uint8_t> requests, jobs, responses;
};

// ---------------------------------------------------------------------------------------------
int logVPrintf (LV2_Log_Handle h, LV2_URID type, const char* format, va_list args)
{
    const char* uri = static_cast<UridMap*> (h)->unmap (type);
    const char* hash = uri != nullptr ? std::strrchr (uri, '#') : nullptr;
    std::fprintf (stderr, "plug-in %s: ", hash != nullptr ? hash + 1 : "log");
    return std::vfprintf (stderr, format, args);
}

int logPrintf (LV2_Log_Handle h, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int written = logVPrintf (h, type, format, args);
    va_end (args);
    return written;
}

bool isPowerOfTwo (uint32_t n) { return (n & (n - 1)) == 0; }

// What JUCE's LV2 client and the common plug-in frameworks ask of a host. Every run call gets
// exactly `block` frames, which makes the fixed and bounded block length promises true.
class HostFeatures
{
public:
    HostFeatures (UridMap& urids, Worker& worker, float rate, uint32_t block)
        : sampleRate (rate), blockLength ((int32_t) block), sequenceSize ((int32_t) kSequenceBytes)
    {
        const LV2_URID floatType = urids.map (LV2_ATOM__Float), intType = urids.map (LV2_ATOM__Int);
        const auto option = [&] (const char* key, LV2_URID type, const void* value)
        { return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), 4, type, value }; };
        options = { option (LV2_PARAMETERS__sampleRate, floatType, &sampleRate),
                    option (LV2_BUF_SIZE__minBlockLength, intType, &blockLength),
                    option (LV2_BUF_SIZE__maxBlockLength, intType, &blockLength),
                    option (LV2_BUF_SIZE__nominalBlockLength, intType, &blockLength),
                    option (LV2_BUF_SIZE__sequenceSize, intType, &sequenceSize),
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        log = { &urids, &logPrintf, &logVPrintf };

        features = { { LV2_URID__map, &urids.mapFeature },        { LV2_URID__unmap, &urids.unmapFeature },
                     { LV2_OPTIONS__options, options.data() },    { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     { LV2_BUF_SIZE__fixedBlockLength, nullptr }, { LV2_LOG__log, &log },
                     { LV2_WORKER__schedule, &worker.schedule },  { LV2_STATE__loadDefaultState, nullptr } };
        if (isPowerOfTwo (block))
            features.push_back ({ LV2_BUF_SIZE__powerOf2BlockLength, nullptr });
        for (const auto& f : features)
            pointers.push_back (&f);
        pointers.push_back (nullptr);
    }

    const LV2_Feature* const* list() const { return pointers.data(); }

    bool satisfies (const char* uri) const
    {
        // Properties of the plug-in rather than services: this host runs one instance on one
        // thread with separate input and output buffers, so all of them hold.
        for (const char* property : { LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken, LV2_CORE__isLive })
            if (std::strcmp (uri, property) == 0)
                return true;
        return std::any_of (features.begin(), features.end(),
                            [uri] (const LV2_Feature& f) { return std::strcmp (f.URI, uri) == 0; });
    }

private:
    float sampleRate;
    int32_t blockLength, sequenceSize;
    std::vector<LV2_Options_Option> options;
    LV2_Log_Log log {};
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> pointers;
};

// ---------------------------------------------------------------------------------------------
struct Nodes
{
    explicit Nodes (LilvWorld* w) : world (w) {}
    ~Nodes()
    {
        for (LilvNode* n : { input, audio, control, cv, atom, optional, minimumSize, writable, range, patchMessage })
            lilv_node_free (n);
    }
    LilvNode* uri (const char* text) { return lilv_new_uri (world, text); }

    LilvWorld* world;
    LilvNode* input = uri (LV2_CORE__InputPort);
    LilvNode* audio = uri (LV2_CORE__AudioPort);
    LilvNode* control = uri (LV2_CORE__ControlPort);
    LilvNode* cv = uri (LV2_CORE__CVPort);
    LilvNode* atom = uri (LV2_ATOM__AtomPort);
    LilvNode* optional = uri (LV2_CORE__connectionOptional);
    LilvNode* minimumSize = uri (LV2_RESIZE_PORT__minimumSize);
    LilvNode* writable = uri (LV2_PATCH__writable);
    LilvNode* range = uri ("http://www.w3.org/2000/01/rdf-schema#range");
    LilvNode* patchMessage = uri (LV2_PATCH__Message);
};

// Deterministic noise, different on each channel, so every plug-in and every run hears the same.
class Noise
{
public:
    explicit Noise (uint32_t seed) : state (seed) {}

    void fill (float* out, size_t n, float amplitude)
    {
        for (size_t i = 0; i < n; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            out[i] = amplitude * ((float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f);
        }
    }

private:
    uint32_t state;
};

enum class Kind
{
    signalIn,
    audioIn,
    audioOut,
    controlIn,
    controlOut,
    atomIn,
    atomOut,
    cv,
    none
};

struct Port
{
    Kind kind = Kind::none;
    std::string symbol;
    float control = 0.0f;
    std::vector<float> audio;
    std::vector<uint64_t> atom; // 64-bit words keep the sequence aligned as LV2 requires
};

// A parameter that the plug-in takes as patch:Set messages rather than as a control port, as
// JUCE's LV2 client does for every parameter.
struct PropertySet
{
    LV2_URID property, type;
    double value;
};

// Owns a buffer for every port and refills the inputs before each run call.
class PortRig
{
public:
    PortRig (const LilvPlugin* plugin, Nodes& nodes, UridMap& map, uint32_t frames, bool feedNoise)
        : urids (map), block (frames), noise (feedNoise)
    {
        const uint32_t count = lilv_plugin_get_num_ports (plugin);
        std::vector<float> mins (count), maxs (count), defaults (count);
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());
        ports.resize (count);
        for (uint32_t i = 0; i < count; ++i)
            describe (plugin, nodes, i,
                      std::isnan (defaults[i]) ? (std::isnan (mins[i]) ? 0.0f : mins[i]) : defaults[i]);
        lv2_atom_forge_init (&forge, &urids.mapFeature);
    }

    void connect (LilvInstance* instance)
    {
        for (uint32_t i = 0; i < ports.size(); ++i)
            lilv_instance_connect_port (instance, i, buffer (ports[i]));
    }

    Port* find (const std::string& symbol, Kind kind)
    {
        for (auto& p : ports)
            if (p.symbol == symbol && p.kind == kind)
                return &p;
        return nullptr;
    }

    void queue (const PropertySet& set) { pendingSets.push_back (set); }

    bool acceptsPatches() const { return patchInput >= 0; }

    // Outside the timed region: fresh input audio, empty event sequences, full output capacity.
    void prepare()
    {
        int channel = 0;
        for (auto& p : ports)
        {
            if (p.kind == Kind::signalIn && noise)
                channelNoise[channel++].fill (p.audio.data(), block, 0.25f);
            else if (p.kind == Kind::signalIn || p.kind == Kind::audioIn || p.kind == Kind::cv)
                std::fill (p.audio.begin(), p.audio.end(), 0.0f);
            else if (p.kind == Kind::atomIn)
                clearSequence (p);
            else if (p.kind == Kind::atomOut)
                offerCapacity (p);
        }
        if (! pendingSets.empty())
        {
            writePatchSets (ports[(size_t) patchInput]);
            pendingSets.clear();
        }
    }

    // Sum of squares over every audio output of the last block.
    double outputEnergy (size_t& samples) const
    {
        double sum = 0.0;
        for (const auto& p : ports)
            if (p.kind == Kind::audioOut)
            {
                for (float s : p.audio)
                    sum += (double) s * s;
                samples += p.audio.size();
            }
        return sum;
    }

    void printControlOutputs() const
    {
        std::string line;
        for (const auto& p : ports)
            if (p.kind == Kind::controlOut)
                line += (line.empty() ? "" : " ") + p.symbol + "=" + std::to_string (p.control);
        if (! line.empty())
            std::fprintf (stderr, "%s\n", line.c_str());
    }

    std::vector<Port> ports;

private:
    void describe (const LilvPlugin* plugin, Nodes& nodes, uint32_t index, float initial)
    {
        const LilvPort* lp = lilv_plugin_get_port_by_index (plugin, index);
        Port& p = ports[index];
        p.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, lp));
        const bool in = lilv_port_is_a (plugin, lp, nodes.input);
        if (lilv_port_is_a (plugin, lp, nodes.audio))
        {
            p.kind = ! in ? Kind::audioOut : signalInputs < 2 ? Kind::signalIn : Kind::audioIn;
            signalInputs += p.kind == Kind::signalIn;
            p.audio.assign (block, 0.0f);
        }
        else if (lilv_port_is_a (plugin, lp, nodes.control))
        {
            p.kind = in ? Kind::controlIn : Kind::controlOut;
            p.control = in ? initial : 0.0f;
        }
        else if (lilv_port_is_a (plugin, lp, nodes.cv))
        {
            p.kind = Kind::cv;
            p.audio.assign (block, 0.0f);
        }
        else if (lilv_port_is_a (plugin, lp, nodes.atom))
        {
            p.kind = in ? Kind::atomIn : Kind::atomOut;
            p.atom.assign (atomCapacity (plugin, lp, nodes) / 8, 0);
            if (in && patchInput < 0 && lilv_port_supports_event (plugin, lp, nodes.patchMessage))
                patchInput = (int) index;
        }
        else if (! lilv_port_has_property (plugin, lp, nodes.optional))
            fail (1, "port '" + p.symbol + "' is of a kind this host cannot feed");
    }

    static uint32_t atomCapacity (const LilvPlugin* plugin, const LilvPort* lp, Nodes& nodes)
    {
        uint32_t bytes = kSequenceBytes;
        if (LilvNode* minimum = lilv_port_get (plugin, lp, nodes.minimumSize))
        {
            bytes = std::max (bytes, (uint32_t) lilv_node_as_int (minimum));
            lilv_node_free (minimum);
        }
        return (bytes + 7u) & ~7u;
    }

    void* buffer (Port& p)
    {
        switch (p.kind)
        {
            case Kind::controlIn:
            case Kind::controlOut:
                return &p.control;
            case Kind::atomIn:
            case Kind::atomOut:
                return p.atom.data();
            case Kind::none:
                return nullptr;
            default:
                return p.audio.data();
        }
    }

    void clearSequence (Port& p)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (p.atom.data());
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->atom.type = forge.Sequence;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    void offerCapacity (Port& p)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (p.atom.data());
        atom->size = (uint32_t) (p.atom.size() * 8 - sizeof (LV2_Atom));
        atom->type = forge.Chunk;
    }

    void writePatchSets (Port& p)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (p.atom.data()), p.atom.size() * 8);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& set : pendingSets)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, set.property);
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            writeValue (set);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    void writeValue (const PropertySet& set)
    {
        if (set.type == forge.Double)
            lv2_atom_forge_double (&forge, set.value);
        else if (set.type == forge.Int)
            lv2_atom_forge_int (&forge, (int32_t) std::lround (set.value));
        else if (set.type == forge.Long)
            lv2_atom_forge_long (&forge, std::llround (set.value));
        else if (set.type == forge.Bool)
            lv2_atom_forge_bool (&forge, set.value != 0.0);
        else
            lv2_atom_forge_float (&forge, (float) set.value);
    }

    UridMap& urids;
    uint32_t block;
    bool noise;
    int signalInputs = 0;
    int patchInput = -1;
    Noise channelNoise[2] { Noise (0x2545f491u), Noise (0x9e3779b9u) };
    LV2_Atom_Forge forge {};
    std::vector<PropertySet> pendingSets;
};

// ---------------------------------------------------------------------------------------------
const LilvPlugin* findPlugin (LilvWorld* world, const std::string& uri)
{
    LilvNode* node = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    if (plugin == nullptr)
        fail (1, "no LV2 plug-in " + uri + " in LV2_PATH, ~/.lv2 or the system folders");
    return plugin;
}

void refuseUnsupported (const LilvPlugin* plugin, const HostFeatures& features)
{
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    std::string missing;
    LILV_FOREACH (nodes, i, required)
    {
        const char* uri = lilv_node_as_uri (lilv_nodes_get (required, i));
        if (! features.satisfies (uri))
            missing += std::string (" ") + uri;
    }
    lilv_nodes_free (required);
    if (! missing.empty())
        fail (1, "the plug-in requires features this host does not provide:" + missing);
}

// Parameters exposed as patch:writable properties, matched by the last part of their URI.
bool findProperty (LilvWorld* world, const LilvPlugin* plugin, Nodes& nodes, UridMap& urids, const Setting& s,
                   PropertySet& out)
{
    LilvNodes* writable = lilv_plugin_get_value (plugin, nodes.writable);
    bool found = false;
    LILV_FOREACH (nodes, i, writable)
    {
        const LilvNode* property = lilv_nodes_get (writable, i);
        const std::string uri = lilv_node_as_uri (property);
        const auto cut = uri.find_last_of ("#:/");
        if (found || (uri != s.symbol && uri.substr (cut + 1) != s.symbol))
            continue;
        LilvNode* range = lilv_world_get (world, property, nodes.range, nullptr);
        const std::string type = range != nullptr ? lilv_node_as_uri (range) : LV2_ATOM__Float;
        lilv_node_free (range);
        if (type != LV2_ATOM__Float && type != LV2_ATOM__Double && type != LV2_ATOM__Int && type != LV2_ATOM__Long
            && type != LV2_ATOM__Bool)
            fail (2, "parameter '" + s.symbol + "' takes " + type + ", which --set cannot write");
        out = { urids.map (uri.c_str()), urids.map (type.c_str()), s.value };
        found = true;
    }
    lilv_nodes_free (writable);
    return found;
}

void applySettings (LilvWorld* world, const LilvPlugin* plugin, Nodes& nodes, UridMap& urids, PortRig& rig,
                    const std::vector<Setting>& sets)
{
    for (const auto& s : sets)
    {
        PropertySet property;
        if (Port* port = rig.find (s.symbol, Kind::controlIn))
            port->control = (float) s.value;
        else if (findProperty (world, plugin, nodes, urids, s, property) && rig.acceptsPatches())
            rig.queue (property);
        else
            fail (2, "no control input or parameter named '" + s.symbol + "'");
    }
}

// A plug-in that asks for its default state expects it restored before it runs; port values in
// that state replace the lv2:default of each control.
void restoreDefaultState (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance, UridMap& urids,
                          PortRig& rig, const HostFeatures& features)
{
    LilvNode* feature = lilv_new_uri (world, LV2_STATE__loadDefaultState);
    const bool wanted = lilv_plugin_has_feature (plugin, feature);
    lilv_node_free (feature);
    LilvState* state =
        wanted ? lilv_state_new_from_world (world, &urids.mapFeature, lilv_plugin_get_uri (plugin)) : nullptr;
    if (state == nullptr)
        return;
    struct Target
    {
        PortRig* rig;
        LV2_URID floatType;
    } target { &rig, urids.map (LV2_ATOM__Float) };
    const auto setPort = [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
    {
        auto* t = static_cast<Target*> (data);
        if (Port* port = t->rig->find (symbol, Kind::controlIn); port && type == t->floatType && size == 4)
            std::memcpy (&port->control, value, 4);
    };
    lilv_state_restore (state, instance, setPort, &target, 0, features.list());
    lilv_state_free (state);
}

// ---------------------------------------------------------------------------------------------
struct Result
{
    std::vector<double> nsPerFrame; // one entry per timed run call, the clock's share taken off
    uint64_t frames = 0;
    double totalNs = 0.0, rawTotalNs = 0.0, clockNs = 0.0, energy = 0.0;
    size_t samples = 0;
};

// What a reading of the clock on either side of nothing at all shows, on average.
double clockPairNs()
{
    std::vector<double> pairs (100000);
    for (auto& ns : pairs)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto end = std::chrono::steady_clock::now();
        ns = std::chrono::duration<double, std::nano> (end - start).count();
    }
    std::sort (pairs.begin(), pairs.end());
    pairs.resize (pairs.size() * 99 / 100);
    return std::accumulate (pairs.begin(), pairs.end(), 0.0) / (double) pairs.size();
}

Result timeRuns (LilvInstance* instance, PortRig& rig, Worker& worker, const Options& o)
{
    const auto blocksFor = [&] (double seconds) { return (uint64_t) std::ceil (seconds * o.rate / o.block); };
    lilv_instance_activate (instance);
    worker.drain();
    for (uint64_t b = 0, n = blocksFor (o.warmup); b < n; ++b)
    {
        rig.prepare();
        lilv_instance_run (instance, o.block);
        worker.drain();
    }

    Result r;
    r.clockNs = clockPairNs();
    const uint64_t blocks = blocksFor (o.seconds);
    r.nsPerFrame.reserve (blocks);
    for (uint64_t b = 0; b < blocks; ++b)
    {
        rig.prepare();
        const auto start = std::chrono::steady_clock::now();
        lilv_instance_run (instance, o.block);
        const auto end = std::chrono::steady_clock::now();
        const double raw = std::chrono::duration<double, std::nano> (end - start).count();
        const double ns = std::max (raw - r.clockNs, 0.0);
        r.nsPerFrame.push_back (ns / o.block);
        r.totalNs += ns;
        r.rawTotalNs += raw;
        r.frames += o.block;
        r.energy += rig.outputEnergy (r.samples);
        worker.drain();
    }
    lilv_instance_deactivate (instance);
    return r;
}

double median (std::vector<double> values)
{
    const auto mid = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), mid, values.end());
    return *mid;
}

// Everything that refers to the world lives in here, so that it is gone before the world is freed.
void timePlugin (LilvWorld* world, const Options& o)
{
    const LilvPlugin* plugin = findPlugin (world, o.uri);
    Nodes nodes (world);
    UridMap urids;
    Worker worker;
    HostFeatures features (urids, worker, (float) o.rate, o.block);
    refuseUnsupported (plugin, features);

    PortRig rig (plugin, nodes, urids, o.block, o.noise);
    LilvInstance* instance = lilv_plugin_instantiate (plugin, o.rate, features.list());
    if (instance == nullptr)
        fail (1, "the plug-in refused to instantiate at " + std::to_string (o.rate) + " Hz");
    worker.attach (instance);
    restoreDefaultState (world, plugin, instance, urids, rig, features);
    applySettings (world, plugin, nodes, urids, rig, o.sets);
    rig.connect (instance);

    const Result r = timeRuns (instance, rig, worker, o);
    std::printf ("uri=%s rate=%g block=%u frames=%llu median_ns_per_frame=%.3f mean_ns_per_frame=%.3f "
                 "out_rms=%.4f clock_ns=%.2f raw_mean_ns_per_frame=%.3f\n",
                 o.uri.c_str(), o.rate, o.block, (unsigned long long) r.frames, median (r.nsPerFrame),
                 r.totalNs / (double) r.frames, std::sqrt (r.energy / (double) std::max<size_t> (r.samples, 1)),
                 r.clockNs, r.rawTotalNs / (double) r.frames);
    if (o.showOutputs)
        rig.printControlOutputs();
    lilv_instance_free (instance);
}

} // namespace

int main (int argc, char** argv)
{
    const Options o = parseOptions (argc, argv);
#if defined(__SSE__)
    // Denormals flushed to zero, as DAWs run their audio threads (Ardour by default). ZU Delay does
    // this itself; without it a peer would be timed on a slow path that a real host spares it.
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    timePlugin (world, o);
    lilv_world_free (world);
    return 0;
}
