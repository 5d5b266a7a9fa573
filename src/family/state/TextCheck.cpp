/*
 * Decides, without building a tree, whether bytes are well-formed UTF-8 and whether they form a
 * small subset of XML. isPlainXml sets one reader over the text; readDocument first scans all of
 * it for bad UTF-8 and control characters, then walks it once by recursive descent. The reading
 * methods share one cursor, pos, which only moves forward: each steps past what it recognised or
 * returns false. A false ends the whole check, so no method puts pos back after a failure.
 */
#include "family/state/TextCheck.h"

#include <cstring>
#include <string_view>

namespace family
{
bool isWellFormedUtf8 (const char* text, int length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    int i = 0;
    while (i < length && bytes[i] != 0)
    {
        const unsigned char lead = bytes[i];
        int extra;
        unsigned int codePoint, smallest;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The high bits of the lead byte tell how many continuation bytes follow. `smallest` is
        // the lowest code point that needs that many, for the overlong test below.
        if ((lead & 0xe0) == 0xc0)
            extra = 1, codePoint = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, codePoint = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        // The sequence must fit before `length`: with two bytes left and extra at 2, 2 <= 2
        // refuses it before a byte beyond the end is read.
        if (length - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            // A zero byte fails this test too, so a sequence cut short by the terminator is
            // refused.
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogates (ED A0 80 gives
        // 0xD800) and values past the last code point (F4 90 80 80 gives 0x110000).
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}
namespace
{
// Serves for one pass over a text it does not own; the text has to outlive it, since names are
// kept as views into it.
class PlainXmlReader
{
public:
    // strnlen takes neither a null pointer nor a negative length turned into a huge size, so the
    // caller rules out both first.
    PlainXmlReader (const char* text, int length) noexcept
        : data (text), end (static_cast<int> (strnlen (text, (size_t) length)))
    {}

    bool readDocument() noexcept
    {
        // Done over the whole text first, so the steps below can pass over bytes above 0x7f
        // without decoding them.
        if (! isWellFormedUtf8 (data, end) || hasControlCharacters())
            return false;
        if (startsWith ("\xef\xbb\xbf"))
            pos += 3;
        skipSpace();
        if (startsWith ("<?xml"))
        {
            // What stands inside the declaration is passed over up to the first "?>".
            const auto close = find ("?>");
            if (close < 0)
                return false;
            pos = close + 2;
        }
        if (! skipMisc() || ! readElement (0))
            return false;
        // After the root only whitespace and comments may follow; a second element or stray text
        // leaves pos short of end.
        return skipMisc() && pos == end;
    }

private:
    // Limits the recursion of readElement, where each level holds its own attribute table on the
    // stack. The root is at depth 0, so 63 is the deepest allowed.
    static constexpr int maxDepth = 64;

    bool hasControlCharacters() const noexcept
    {
        for (int i = 0; i < end; ++i)
        {
            // Without the cast, bytes above 0x7f would be negative where char is signed, and would
            // count as control characters.
            const auto c = static_cast<unsigned char> (data[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return true;
        }
        return false;
    }

    bool startsWith (std::string_view s) const noexcept
    {
        // The length is compared first, so the view does not reach past end.
        return end - pos >= (int) s.size() && std::string_view (data + pos, s.size()) == s;
    }

    // Searches from pos without moving it; -1 when there is no match before end.
    int find (std::string_view s) const noexcept
    {
        for (int i = pos; i + (int) s.size() <= end; ++i)
            if (std::string_view (data + i, s.size()) == s)
                return i;
        return -1;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameCharacter (char c, bool first) noexcept
    {
        // Names are ASCII only: a byte of a longer UTF-8 sequence matches no range here and ends
        // the name.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')
            return true;
        return ! first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
    }

    void skipSpace() noexcept
    {
        while (pos < end && isSpace (data[pos]))
            ++pos;
    }

    // Whitespace and comments.
    bool skipMisc() noexcept
    {
        // True also when there was nothing to skip; only a broken comment gives false.
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            if (! skipComment())
                return false;
        }
    }

    bool skipComment() noexcept
    {
        pos += 4;
        // The first "--" has to be the one that closes the comment, as XML requires, so "<!-- a--b
        // -->" is refused.
        const auto close = find ("--");
        if (close < 0 || close + 2 >= end || data[close + 2] != '>')
            return false;
        pos = close + 3;
        return true;
    }

    // An empty result means that no name starts at pos, which then has not moved.
    std::string_view readName() noexcept
    {
        const int start = pos;
        if (pos < end && isNameCharacter (data[pos], true))
            while (++pos < end && isNameCharacter (data[pos], false))
            {}
        return { data + start, (size_t) (pos - start) };
    }

    bool readEntity() noexcept
    {
        for (std::string_view entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith (entity))
            {
                pos += (int) entity.size();
                return true;
            }
        if (! startsWith ("&#"))
            return false;
        pos += 2;
        const bool hex = pos < end && data[pos] == 'x';
        if (hex)
            ++pos;
        int digits = 0;
        // Stops after eight digits, so a ninth stands where the ';' is expected and the reference
        // is refused.
        for (; pos < end && digits < 8; ++pos, ++digits)
        {
            const char c = data[pos];
            if (! ((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))))
                break;
        }
        if (digits == 0 || pos >= end || data[pos] != ';')
            return false;
        ++pos;
        return true;
    }

    bool readAttributeValue() noexcept
    {
        if (pos >= end || (data[pos] != '"' && data[pos] != '\''))
            return false;
        // Only the same kind of quote ends the value, so an apostrophe may stand between double
        // quotes.
        const char quote = data[pos++];
        while (pos < end && data[pos] != quote)
        {
            if (data[pos] == '<')
                return false;
            if (data[pos] == '&')
            {
                if (! readEntity())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
        if (pos >= end)
            return false;
        ++pos;
        return true;
    }

    // Expects pos on the '<' and, on success, leaves it just past the element's end, where the
    // parent goes on reading.
    bool readElement (int depth) noexcept
    {
        if (depth >= maxDepth || pos >= end || data[pos] != '<')
            return false;
        ++pos;
        const auto name = readName();
        if (name.empty())
            return false;

        // Names seen so far in this tag, for the duplicate test; a 65th attribute is refused
        // rather than written past the table.
        std::string_view attributes[64];
        int count = 0;
        for (;;)
        {
            // Remembered to tell whether whitespace was skipped. The two tag endings are tested
            // before that matters, since they need no space: <a b="1"/> passes, <a b="1"c="2">
            // does not.
            const int before = pos;
            skipSpace();
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (pos < end && data[pos] == '>')
            {
                ++pos;
                break;
            }
            if (pos == before)
                return false; // attributes are separated by whitespace
            const auto attribute = readName();
            if (attribute.empty() || count == 64)
                return false;
            for (int i = 0; i < count; ++i)
                if (attributes[i] == attribute)
                    return false;
            attributes[count++] = attribute;
            skipSpace();
            if (pos >= end || data[pos] != '=')
                return false;
            ++pos;
            skipSpace();
            if (! readAttributeValue())
                return false;
        }

        for (;;)
        {
            if (pos >= end)
                return false;
            // "</" and "<!--" are tested before a lone '<', which would take them for a child
            // element.
            if (startsWith ("</"))
            {
                pos += 2;
                // Tags must nest: in <a><b></a> the inner element meets the name a and fails.
                if (readName() != name)
                    return false;
                skipSpace();
                if (pos >= end || data[pos] != '>')
                    return false;
                ++pos;
                return true;
            }
            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (data[pos] == '<')
            {
                // CDATA, processing instructions and document types end up here too, and fail
                // because no name follows their '<'.
                if (! readElement (depth + 1))
                    return false;
            }
            else if (data[pos] == '&')
            {
                if (! readEntity())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
    }

    const char* data;
    int end;
    int pos = 0;
};
} // namespace

bool isPlainXml (const char* text, int length) noexcept
{
    return text != nullptr && length > 0 && PlainXmlReader (text, length).readDocument();
}
} // namespace family
