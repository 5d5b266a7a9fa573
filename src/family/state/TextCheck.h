#pragma once

namespace family
{
// Whether the bytes up to `length` (or up to a zero byte) are well-formed UTF-8.
bool isWellFormedUtf8 (const char* text, int length) noexcept;

// Whether the text, up to `length` or a zero byte, is a well-formed XML document of the plain
// kind this family writes: an optional declaration, one root element with quoted attributes
// (none repeated), text with the standard entities, and comments; no processing instructions,
// CDATA or document types, no control characters, at most 64 levels deep. The framework's XML
// reader trusts what it reads, and some malformed text makes it read out of bounds or never
// finish: stored states and settings files are checked with this first, and anything else
// counts as unreadable.
bool isPlainXml (const char* text, int length) noexcept;
} // namespace family
