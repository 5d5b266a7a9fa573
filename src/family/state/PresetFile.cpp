/*
 * Builds and takes apart preset files in memory, with no disk access. Writing wraps the plug-in
 * state in the wrapper's trailer, places it straight after the fixed header and ends with the
 * chunk list. Reading goes the other way: header and class ID first, then the list to find the
 * state, then the trailer comes off. Reasons for failure are clauses such as "it holds no plug-in
 * state", which the caller completes with the file's name.
 */
#include "family/state/PresetFile.h"

#include <cstring>

namespace family
{
namespace
{
constexpr int classIdLength = 32;
// Adds up to 48 bytes, which is where the first chunk is written and the lowest offset accepted
// when reading.
constexpr int headerSize = 4 + 4 + classIdLength + 8; // "VST3", version, class ID, where the list is
constexpr int listEntrySize = 4 + 8 + 8;              // chunk ID, offset, size
constexpr const char* trailerId = "JUCEPrivateData";
// The characters of the ID without its terminating zero, which is not written to the file.
constexpr int trailerIdLength = 15;

void writeId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

struct Chunk
{
    juce::int64 offset = 0, size = 0;
};

// The "Comp" chunk named in the file's list, checked to lie inside the file.
std::optional<Chunk> componentChunk (const juce::MemoryBlock& file, juce::String& error)
{
    // Expects at least headerSize bytes, which readVst3Preset has checked. The upper limit on the
    // list's offset leaves 8 bytes for its ID and count.
    juce::MemoryInputStream in (file, false);
    in.setPosition (4 + 4 + classIdLength);
    const auto listOffset = in.readInt64();
    if (listOffset < headerSize || listOffset > (juce::int64) file.getSize() - 8)
    {
        error = "its list of chunks is missing";
        return std::nullopt;
    }
    in.setPosition (listOffset);
    char id[4];
    in.read (id, 4);
    const auto count = in.readInt();
    // The count is widened before multiplying: 200,000,000 entries of 20 bytes would not fit in an
    // int.
    if (std::memcmp (id, "List", 4) != 0 || count < 0
        || (juce::int64) count * listEntrySize > (juce::int64) file.getSize() - listOffset - 8)
    {
        error = "its list of chunks is damaged";
        return std::nullopt;
    }
    for (int i = 0; i < count; ++i)
    {
        in.read (id, 4);
        Chunk chunk;
        chunk.offset = in.readInt64();
        chunk.size = in.readInt64();
        if (std::memcmp (id, "Comp", 4) != 0)
            continue;
        // The chunk has to end at or before the list. Testing the offset first keeps the
        // subtraction from going negative, and comparing the size with the room left avoids adding
        // two numbers from the file, whose sum could overflow.
        if (chunk.offset < headerSize || chunk.size < 0 || chunk.offset > listOffset
            || chunk.size > listOffset - chunk.offset)
        {
            error = "its state lies outside the file";
            return std::nullopt;
        }
        return chunk;
    }
    error = "it holds no plug-in state";
    return std::nullopt;
}

// Takes off the wrapper's trailer when the state ends with a whole one.
juce::MemoryBlock withoutTrailer (juce::MemoryBlock state)
{
    // The trailer is found from the end backwards: the ID in the last 15 bytes, the private data's
    // size in the 8 before it, then that data and an 8-byte marker. With no private data it takes
    // 8 + 0 + 8 + 15 = 31 bytes.
    const auto size = (juce::int64) state.getSize();
    const auto* bytes = static_cast<const char*> (state.getData());
    if (size < 8 + 8 + trailerIdLength || std::memcmp (bytes + size - trailerIdLength, trailerId, trailerIdLength) != 0)
        return state;
    const auto privateSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + size - trailerIdLength - 8);
    const auto trailerSize = 8 + privateSize + 8 + trailerIdLength;
    if (privateSize < 0 || trailerSize > size)
        return state;
    state.setSize ((size_t) (size - trailerSize));
    return state;
}
} // namespace

juce::MemoryBlock wrapperComponentState (const juce::MemoryBlock& pluginState)
{
    juce::MemoryOutputStream out;
    out.write (pluginState.getData(), pluginState.getSize());
    out.writeInt64 (0); // a marker older readers stop at
    out.writeInt64 (0); // the private data's size: none, the bypass is a parameter
    out.write (trailerId, trailerIdLength);
    return out.getMemoryBlock();
}

juce::MemoryBlock writeVst3Preset (const juce::String& classId, const juce::MemoryBlock& pluginState)
{
    jassert (classId.length() == classIdLength);
    const auto component = wrapperComponentState (pluginState);
    // For a state of 100 bytes the component is 131 bytes at offset 48, so the list starts at 48 +
    // 131 = 179. The empty controller chunk has that same offset and size 0, and the whole file is
    // 179 + 8 + 2 * 20 = 227 bytes.
    const auto componentOffset = (juce::int64) headerSize;
    const auto controllerOffset = componentOffset + (juce::int64) component.getSize();
    const auto listOffset = controllerOffset; // the controller keeps no state: an empty chunk

    juce::MemoryOutputStream out;
    writeId (out, "VST3");
    out.writeInt (1);
    out.write (classId.toRawUTF8(), classIdLength);
    out.writeInt64 (listOffset);
    out.write (component.getData(), component.getSize());

    writeId (out, "List");
    out.writeInt (2);
    writeId (out, "Comp");
    out.writeInt64 (componentOffset);
    out.writeInt64 ((juce::int64) component.getSize());
    writeId (out, "Cont");
    out.writeInt64 (controllerOffset);
    out.writeInt64 (0);
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> readVst3Preset (const juce::MemoryBlock& file, const juce::String& classId,
                                                 juce::String& error)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    if (file.getSize() < (size_t) headerSize || std::memcmp (bytes, "VST3", 4) != 0)
    {
        error = "it is not a VST3 preset";
        return std::nullopt;
    }
    // The ID sits after the 4-byte magic and the 4-byte version; the version itself is not
    // compared.
    if (! juce::String (bytes + 8, classIdLength).equalsIgnoreCase (classId))
    {
        error = "it is a preset of another plug-in";
        return std::nullopt;
    }
    const auto chunk = componentChunk (file, error);
    if (! chunk.has_value())
        return std::nullopt;
    // The pointer arithmetic relies on componentChunk having checked offset and size against this
    // same block.
    return withoutTrailer (juce::MemoryBlock (bytes + chunk->offset, (size_t) chunk->size));
}
} // namespace family
