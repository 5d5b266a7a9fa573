#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The files the renderer reads and writes, as a user's odd home may hold them.

// The largest WAV file the renderer reads: it is read whole, beside the audio it decodes to.
constexpr juce::int64 largestInputFile = (juce::int64) 1 << 31;

// The whole of `file` when it is a regular file of at most `largest` bytes, read through the
// kit's file layer (without blocking on a FIFO, the size from the open file); otherwise nothing
// and a one-line reason.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 largest, juce::String& error);

// The file a render to `output` writes: the file a link there names (the link stays), else
// `output` itself.
juce::File writtenFile (const juce::File& output);

// Why writing `output` would replace what it must not: a folder, a device or a FIFO, or one of
// `read` (the input, a preset file), by whatever path or link it is named. Nothing when it may
// be written.
std::optional<juce::String> outputProblem (const juce::File& output, const std::vector<juce::File>& read);
