/*
 * Gathers the meter levels after a run, holds them over two windows, and stores them with the
 * echo's delay and tempo in the buffers the host connected. write() drains the taps into the held
 * levels if asked to, rolls the window once enough samples have passed, and then fills the ports.
 * prepare() fits the window to the sample rate.
 */
#include "formats/lv2/Lv2Outputs.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace lv2
{
void OutputPorts::prepare (double sampleRate) noexcept
{
    // At 44100 Hz, 0.05 s gives 2205 frames. The floor of 1 keeps the modulo in takeMeters() from
    // dividing by zero.
    windowFrames = std::max (1, (int) std::lround (sampleRate * windowSeconds));
    framesInWindow = 0;
    input = {};
    output = {};
}

void OutputPorts::connect (std::uint32_t port, float* data) noexcept
{
    if (layout.isOutput (port))
        ports[layout.outputOffsetOf (port)] = data;
}

void OutputPorts::write (EchoAudioProcessor& echo, bool takeMetersNow) noexcept
{
    if (takeMetersNow)
        takeMeters (echo.io);
    writeMeters();
    writePublished (echo);
}

int OutputPorts::Held::take (family::MeterTap& tap, std::uint32_t channels) noexcept
{
    // Each exchange empties the tap as it reads it, so a peak or clip is taken into one window
    // only.
    const int samples = tap.samples.exchange (0);
    for (std::size_t ch = 0; ch < channels; ++ch)
        current[ch] = std::max (current[ch], tap.peak[ch].exchange (0.0f));
    clipCurrent = tap.clip.exchange (false) || clipCurrent;
    return samples;
}

void OutputPorts::Held::roll() noexcept
{
    previous = current;
    current = {};
    clipPrevious = clipCurrent;
    clipCurrent = false;
}

float OutputPorts::Held::peak (int channel) const noexcept
{
    return std::max (current[(std::size_t) channel], previous[(std::size_t) channel]);
}

// A window ends once the taps have covered its length of audio: while the host stops running the
// plug-in, or runs it without audio, the count stands still and the interface's meters fall.
void OutputPorts::takeMeters (family::IoStage& io) noexcept
{
    // Both taps are drained whichever covered more samples; the larger count moves the window.
    const int samples =
        std::max (input.take (io.inputTap(), layout.channels), output.take (io.outputTap(), layout.channels));
    framesInWindow += samples;
    if (framesInWindow < windowFrames)
        return;
    // The remainder carries over: 2000 frames plus 512 in a 2205-frame window leave 307.
    framesInWindow %= windowFrames;
    input.roll();
    output.roll();
    windowCount = (windowCount + 1) % meterWindowCycle;
}

void OutputPorts::writeMeters() noexcept
{
    for (std::uint32_t ch = 0; ch < 2; ++ch)
    {
        put (outputs::inputPeak + ch, input.peak ((int) ch));
        put (outputs::outputPeak + ch, output.peak ((int) ch));
    }
    put (outputs::inputClip, input.clip() ? 1.0f : 0.0f);
    put (outputs::outputClip, output.clip() ? 1.0f : 0.0f);
    put (outputs::meterWindow, (float) windowCount);
}

void OutputPorts::writePublished (const EchoAudioProcessor& echo) noexcept
{
    const float delay = echo.currentDelaySeconds.load (std::memory_order_relaxed);
    put (outputs::delay, std::isfinite (delay) ? delay : 0.0f);
    put (outputs::tempo, echo.currentBpm.load (std::memory_order_relaxed));
    put (outputs::hostTempo, echo.hostGivesTempo.load (std::memory_order_relaxed) ? 1.0f : 0.0f);
}

void OutputPorts::put (std::uint32_t offset, float value) noexcept
{
    // Ports the host has not connected are null and are skipped.
    if (float* destination = ports[offset])
        *destination = value;
}
} // namespace lv2
