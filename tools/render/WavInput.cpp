/*
 * Decodes a WAV file already held in memory into float samples. A first pass walks the chunks and
 * notes where the format and the data are; the checks then refuse what cannot be decoded, and only
 * after them are samples converted, one channel at a time. Sizes in the header are held against
 * the bytes present before they steer a read or an allocation. No state is kept between calls, and
 * a refusal leaves a one-line reason for the user.
 */
#include "WavInput.h"

#include <cstring>

namespace
{
using Bytes = const unsigned char*;

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters.
juce::uint16 le16 (Bytes p) noexcept { return (juce::uint16) (p[0] | (p[1] << 8)); }
juce::uint32 le32 (Bytes p) noexcept { return (juce::uint32) le16 (p) | ((juce::uint32) le16 (p + 2) << 16); }
juce::uint64 le64 (Bytes p) noexcept { return (juce::uint64) le32 (p) | ((juce::uint64) le32 (p + 4) << 32); }
// Reads four bytes, which the caller must know are there.
bool isId (Bytes p, const char* id) noexcept { return std::memcmp (p, id, 4) == 0; }

constexpr juce::uint16 pcmTag = 1, floatTag = 3, extensibleTag = 0xfffe;
// A longer walk than any real file needs before its data: a file of nothing but tiny chunks
// ends here instead of being walked to its end.
constexpr int mostChunks = 4096;

struct Format
{
    juce::uint16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
    juce::uint32 rate = 0;
};

// An empty optional tells decodeWav which chunk was missing. dataDeclared is the header's claim
// and may exceed the bytes there.
struct Layout
{
    std::optional<Format> format;
    std::optional<juce::uint64> dataStart;
    juce::uint64 dataDeclared = 0;
};

// The extensible format names its samples by a GUID whose first two bytes are the plain tag.
juce::uint16 tagOf (Bytes body, juce::uint32 bodySize) noexcept
{
    // The caller must have 16 bytes of body at least; the longer extensible body is checked below.
    const auto tag = le16 (body);
    if (tag != extensibleTag)
        return tag;
    static const unsigned char baseGuid[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    // The GUID takes bytes 24 to 39, hence 40. When it does not match, the extensible tag is
    // returned, which isReadable() refuses.
    if (bodySize < 40 || std::memcmp (body + 26, baseGuid, sizeof (baseGuid)) != 0)
        return extensibleTag;
    return le16 (body + 24);
}

// Where the format and the data are, walking the chunks as far as the bytes go. A chunk that
// claims to reach the end of the file or past it is the last: nothing can follow it, and a
// position past the end is never formed.
Layout layoutOf (Bytes data, juce::uint64 size)
{
    Layout layout;
    const bool rf64 = isId (data, "RF64");
    std::optional<juce::uint64> rf64DataSize;
    // Past the 12 bytes of file header. decodeWav has checked that they exist, which keeps the
    // unsigned `size - at` from wrapping.
    juce::uint64 at = 12;
    for (int chunk = 0; chunk < mostChunks && size - at >= 8; ++chunk)
    {
        const Bytes header = data + at;
        const juce::uint64 bodyStart = at + 8;
        juce::uint64 bodySize = le32 (header + 4);
        // The part of the body really present; the reads below ask this and not the declared size.
        const juce::uint64 bodyThere = std::min (bodySize, size - bodyStart);
        if (isId (header, "ds64") && rf64 && bodyThere >= 16)
            rf64DataSize = le64 (data + bodyStart + 8);
        else if (isId (header, "fmt ") && ! layout.format && bodyThere >= 16)
        {
            const Bytes body = data + bodyStart;
            layout.format = Format { tagOf (body, (juce::uint32) bodyThere), le16 (body + 2), le16 (body + 12),
                                     le16 (body + 14), le32 (body + 4) };
        }
        else if (isId (header, "data") && ! layout.dataStart)
        {
            layout.dataStart = bodyStart;
            // An RF64 file puts 0xffffffff here and the true 64-bit size in its ds64 chunk, which
            // counts only if it came before the data.
            layout.dataDeclared = rf64 && bodySize == 0xffffffff && rf64DataSize ? *rf64DataSize : bodySize;
            if (layout.format)
                break;
            bodySize = layout.dataDeclared; // the format after the data: rare, but whole files may have it
        }
        // Compared by subtraction, since adding a huge 64-bit size to bodyStart could wrap round
        // to a small position.
        if (bodySize >= size - bodyStart)
            break;
        // Chunks are padded to an even length: a body of 5 bytes at 20 puts the next header at 26.
        at = bodyStart + bodySize + (bodySize & 1); // at most `size`
    }
    return layout;
}

juce::String describe (const Format& f)
{
    if (f.tag == pcmTag)
        return juce::String (f.bits) + "-bit integer";
    if (f.tag == floatTag)
        return juce::String (f.bits) + "-bit float";
    // Four digits, so a tag of 0x55 reads 0x0055.
    return "format tag 0x" + juce::String::toHexString ((int) f.tag).paddedLeft ('0', 4);
}

bool isReadable (const Format& f)
{
    const bool integer = f.tag == pcmTag && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool floating = f.tag == floatTag && (f.bits == 32 || f.bits == 64);
    return integer || floating;
}

// Only for formats isReadable() accepts: any other integer width would be read as 32 bits.
float sampleAt (Bytes p, const Format& f) noexcept
{
    if (f.tag == floatTag)
    {
        if (f.bits == 64)
        {
            double d;
            const auto bits = le64 (p);
            // Copying the bits reinterprets them without breaking the aliasing rules.
            std::memcpy (&d, &bits, sizeof (d));
            return (float) d;
        }
        float x;
        const auto bits = le32 (p);
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }
    switch (f.bits)
    {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 128 gives 0.
            return (float) ((int) p[0] - 128) / 128.0f;
        case 16:
            return (float) (juce::int16) le16 (p) / 32768.0f;
        case 24:
        {
            const auto unsignedValue = (juce::int32) (p[0] | (p[1] << 8) | (p[2] << 16));
            // Extends the sign by hand: 0xffffff is 16777215, less 16777216 is -1.
            return (float) (unsignedValue >= 0x800000 ? unsignedValue - 0x1000000 : unsignedValue) / 8388608.0f;
        }
        default:
            // Divided as double, so that the value is rounded to float just once.
            return (float) ((double) (juce::int32) le32 (p) / 2147483648.0);
    }
}
} // namespace

std::optional<WavInput> decodeWav (const void* bytes, std::size_t size, const juce::String& name, juce::String& error)
{
    const auto data = static_cast<Bytes> (bytes);
    // The size comes first: the comparisons after it read up to byte 11.
    if (size < 12 || ! (isId (data, "RIFF") || isId (data, "RF64")) || ! isId (data + 8, "WAVE"))
    {
        error = "not a WAV file: " + name;
        return std::nullopt;
    }
    const auto layout = layoutOf (data, size);
    if (! layout.format || ! layout.dataStart)
    {
        error = "a damaged WAV file (it has no " + juce::String (layout.format ? "audio data" : "format chunk")
            + "): " + name;
        return std::nullopt;
    }
    const auto& f = *layout.format;
    // Frames must be packed without padding: 24-bit stereo needs a blockAlign of 6.
    if (! isReadable (f) || f.blockAlign != f.channels * (f.bits / 8))
    {
        error = name + " holds " + describe (f)
            + " samples, which zu-render does not read; it reads 8-, 16-, 24- and 32-bit integer and 32- and "
              "64-bit float samples";
        return std::nullopt;
    }
    // Zero channels with a blockAlign of 0 pass the check above; refusing them here keeps the
    // divisions below from dividing by zero.
    if (f.channels < 1 || f.channels > 2)
    {
        error = "only mono or stereo input is supported; " + name + " has " + juce::String (f.channels) + " channels";
        return std::nullopt;
    }
    if (f.rate < lowestInputRate || f.rate > highestInputRate)
    {
        error = name + " has a sample rate of " + juce::String (f.rate) + " Hz; zu-render takes "
            + juce::String (lowestInputRate) + " to " + juce::String (highestInputRate) + " Hz";
        return std::nullopt;
    }

    // Sized by the bytes there, never by the header alone.
    const juce::uint64 bytesThere = std::min (layout.dataDeclared, (juce::uint64) size - *layout.dataStart);
    // A partial last frame is dropped: 10 bytes of 16-bit stereo hold 2 frames.
    const auto frames = (juce::int64) (bytesThere / f.blockAlign);
    // Also keeps the count within int for setSize.
    if (frames > longestInput)
    {
        error = name + " is too long: it holds " + juce::String (frames) + " frames, zu-render takes up to "
            + juce::String (longestInput);
        return std::nullopt;
    }

    WavInput input;
    input.rate = f.rate;
    // With one byte a frame, an RF64 size can exceed the signed range, so it is capped.
    input.framesDeclared = (juce::int64) std::min (layout.dataDeclared / f.blockAlign,
                                                   (juce::uint64) std::numeric_limits<juce::int64>::max());
    input.audio.setSize (f.channels, (int) frames);
    const int bytesPerSample = f.bits / 8;
    for (int ch = 0; ch < f.channels; ++ch)
    {
        auto* out = input.audio.getWritePointer (ch);
        // Samples are interleaved: in 16-bit stereo the right channel starts at byte 2 and moves
        // on 4 bytes a frame.
        Bytes p = data + *layout.dataStart + (std::size_t) (ch * bytesPerSample);
        for (juce::int64 i = 0; i < frames; ++i, p += f.blockAlign)
            out[i] = sampleAt (p, f);
    }
    return input;
}
