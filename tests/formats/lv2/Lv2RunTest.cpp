// The LV2 entry point's run under the counting allocator: ports moving every block, the host's
// tempo arriving on the transport port, blocks of every length, in place and not.
#include "formats/lv2/Lv2Ports.h"
#include "formats/lv2/UridMap.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZU_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The check is nested because a preprocessor
// without that macro could not parse the call in the outer condition.
#define ZU_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef ZU_ADDRESS_SANITIZER
// The instance opens the X display, whose library allocates through the sanitizer's functions
// and frees through this program's replacements: counting is for the uninstrumented build.
TEST (Lv2Run, NeverAllocates)
{
    GTEST_SKIP() << "allocation counting replaces malloc, which the address sanitizer owns";
}
#else
namespace
{
// Rewrites the buffer from its start as one atom sequence, so the address connected to the event
// port stays valid from block to block. The 64-bit elements give the 8-byte alignment atoms need.
// Without a tempo the result is still a well-formed sequence, with no events in it.
void writeEvents (std::vector<std::uint64_t>& buffer, UridMap& map, std::optional<float> bpm)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map.feature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.data()),
                               buffer.size() * sizeof (std::uint64_t));
    LV2_Atom_Forge_Frame sequence, position;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    if (bpm)
    {
        // In a sequence the time stamp comes before the event's body; frame 0 puts the tempo at
        // the start of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &position, 0, map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, *bpm);
        lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_pop (&forge, &position);
    }
    // Frames form a stack, so the sequence is popped last, after the position object inside it.
    lv2_atom_forge_pop (&forge, &sequence);
}
} // namespace

namespace
{
// The variant in the library's descriptor at this index.
void expectRunNeverAllocates (std::uint32_t variant)
{
    const auto& layout = *lv2::variants[variant];
    // Inputs and outputs together: 4 ports for two channels, 2 for one.
    const auto audioPorts = 2 * layout.channels;
    constexpr int maxBlock = 512;
    UridMap map;
    std::int32_t maxBlockValue = maxBlock;
    // The option holds a pointer to maxBlockValue, not the number itself; the zeroed entry ends
    // the array.
    LV2_Options_Option options[] { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                                     map (LV2_ATOM__Int), &maxBlockValue },
                                   { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, nullptr };

    const auto* descriptor = lv2_descriptor (variant);
    auto* plugin = descriptor->instantiate (descriptor, 48000.0, "", features);
    ASSERT_NE (plugin, nullptr);

    std::vector<float> ports (layout.numPorts());
    // Twice the promised maximum, 1024 samples, so that the longest block below fits.
    std::vector<std::vector<float>> audio (audioPorts, std::vector<float> (2 * maxBlock));
    std::vector<std::uint64_t> events (256);
    // The plugin keeps these addresses, so the vector must not be resized from here on. Ports that
    // are not controls start at zero.
    for (std::uint32_t p = layout.firstControl(); p < layout.numPorts(); ++p)
    {
        if (layout.isControl (p))
            ports[p] = lv2::defaultPortValue (params::table[layout.tableIndexOf (p)]);
        descriptor->connect_port (plugin, p, &ports[p]);
    }
    // Connected after the loop, so this buffer holds even if the loop's range takes in the event
    // port.
    descriptor->connect_port (plugin, layout.eventInput(), events.data());
    descriptor->activate (plugin);

    // The fixed seed repeats the same run each time.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    long total = 0;
    int blocks = 0;
    for (const int length : { 1, 64, 333, 512, 1024 }) // 1024: more than the host promised
        for (const bool inPlace : { false, true })
            for (int i = 0; i < 40; ++i, ++blocks)
            {
                // In place, an output shares its input's buffer: with two channels, ports 2 and 3
                // wrap to buffers 0 and 1.
                for (std::uint32_t c = 0; c < audioPorts; ++c)
                    descriptor->connect_port (plugin, c, audio[inPlace ? c % layout.channels : c].data());
                for (std::size_t k = 0; k < params::table.size(); ++k)
                {
                    const auto& parameter = params::table[k];
                    if (unit (random) < 0.3f)
                        ports[layout.controlPort (k)] =
                            parameter.start + unit (random) * (parameter.end - parameter.start);
                }
                // Comes after the random moves so they cannot overwrite it: blocks 0 and 26 get
                // 1.0e9, 13 and 39 NaN. The value stays until a later random move replaces it.
                if (i % 13 == 0) // what a careless host may leave in a port
                    ports[layout.controlPort (1)] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : 1.0e9f;
                writeEvents (events, map,
                             i % 3 == 0 ? std::optional<float> (60.0f + unit (random) * 120.0f) : std::nullopt);
                // Refilled for each block, since an in-place run leaves its output where the input
                // was.
                for (auto& channel : audio)
                    for (auto& sample : channel)
                        sample = unit (random) - 0.5f;

                // Only run lies between start and stop; building the events and the noise is not
                // counted.
                testing_support::startCountingAllocations();
                descriptor->run (plugin, (std::uint32_t) length);
                total += testing_support::stopCountingAllocations();

                for (auto c = layout.firstAudioOutput(); c < audioPorts; ++c)
                    for (int s = 0; s < length; ++s)
                        ASSERT_TRUE (std::isfinite (audio[inPlace ? c % layout.channels : c][(std::size_t) s]));
            }
    EXPECT_EQ (total, 0) << "over " << blocks << " blocks";
    descriptor->deactivate (plugin);
    descriptor->cleanup (plugin);
}
} // namespace

// Both variants, the stereo one and the one for mono tracks.
TEST (Lv2Run, NeverAllocates)
{
    for (std::uint32_t variant = 0; variant < lv2::variants.size(); ++variant)
    {
        SCOPED_TRACE (lv2::variants[variant]->uri);
        // A failed ASSERT returns only from this helper, so the next variant still runs.
        expectRunNeverAllocates (variant);
    }
}
#endif
