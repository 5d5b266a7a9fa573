#pragma once

#include "formats/lv2/Lv2Ports.h"

#include <array>
#include <cstdint>

class EchoAudioProcessor;

namespace family
{
struct MeterTap;
class IoStage;
} // namespace family

namespace lv2
{
// The output ports' side of the instance, written after every run on the audio thread: the
// meters' levels, taken from the stage's taps and held over windows (see Lv2Ports.h), and the
// delay and tempo the echo published. A variant with one channel fills the first meter channel's
// ports and leaves the second's at 0.
class OutputPorts
{
public:
    explicit OutputPorts (const PortLayout& variant) noexcept : layout (variant) {}

    void prepare (double sampleRate) noexcept;
    void connect (std::uint32_t port, float* data) noexcept;

    // `takeMeters`: whether the taps are the ports' to drain, which they are unless an interface
    // on this very instance reads them itself.
    void write (EchoAudioProcessor& echo, bool takeMeters) noexcept;

    static constexpr double windowSeconds = 0.05;

private:
    // One meter's loudest peak and clip, in the window under way and the one before.
    struct Held
    {
        std::array<float, 2> current {}, previous {};
        bool clipCurrent = false, clipPrevious = false;
        // Takes what the tap gathered on its first `channels` since the last run; the samples
        // that covered.
        int take (family::MeterTap& tap, std::uint32_t channels) noexcept;
        void roll() noexcept;
        float peak (int channel) const noexcept;
        bool clip() const noexcept { return clipCurrent || clipPrevious; }
    };

    void takeMeters (family::IoStage& io) noexcept;
    void writeMeters() noexcept;
    void writePublished (const EchoAudioProcessor& echo) noexcept;
    void put (std::uint32_t offset, float value) noexcept; // offset: from the first output

    const PortLayout& layout;
    std::array<float*, numOutputs> ports {};
    Held input, output;
    int windowFrames = 2400;
    int framesInWindow = 0;
    int windowCount = 0;
};
} // namespace lv2
