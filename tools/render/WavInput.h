#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// The renderer's own WAV reader. A file from outside is trusted for nothing: the header's sizes
// are checked against the bytes there, so a header that claims more than the file holds costs
// nothing, and a file cut short plays as far as it goes.
struct WavInput
{
    juce::AudioBuffer<float> audio; // the whole frames the file holds
    double rate = 0.0;
    juce::int64 framesDeclared = 0; // what the header says the data holds

    bool isCutShort() const noexcept { return audio.getNumSamples() < framesDeclared; }
};

// The rates an input may have: the plug-in is prepared at the input's rate, and a rate from a
// damaged header would size its delay lines by it.
constexpr double lowestInputRate = 8000.0, highestInputRate = 384000.0;

// The longest input, in frames: the render holds input and tail in one buffer.
constexpr juce::int64 longestInput = (juce::int64) std::numeric_limits<int>::max() / 2;

// Mono or stereo audio from the bytes of a WAV file (RIFF or RF64; 8-, 16-, 24- or 32-bit integer
// or 32- or 64-bit float samples, plain or in the extensible format). Anything else gives nothing
// and a one-line reason in `error`; `name` is what that line calls the file.
std::optional<WavInput> decodeWav (const void* data, std::size_t size, const juce::String& name, juce::String& error);
