#pragma once

#include "echo/Numbers.h"

#include <array>
#include <cstddef>

// The echo's controls, each with one smoother in the loop. A control is added with a name below
// and a row in `controlTable`; the loop then prepares, compares, moves and watches it like the
// others, and the processor feeds it from its parameter. A name without its row, or a row out of
// place, does not compile.
namespace echo
{
enum class Control : std::size_t
{
    delay,
    feedback,
    tone,
    highPass,
    lowPass,
    mix,
    stereo,
    duck,
    motion,
    drive,
    diffusion,
    freeze,
    count
};

inline constexpr std::size_t numControls = (std::size_t) Control::count;

// One block's controls in their parameters' own units: the delay in seconds, "stereo" as its
// choice index.
struct Controls
{
    std::array<float, numControls> raw {};

    constexpr float& operator[] (Control c) noexcept { return raw[(std::size_t) c]; }
    constexpr float operator[] (Control c) const noexcept { return raw[(std::size_t) c]; }
};

// Where a control's smoother heads for a raw value, in the loop's own units.
using TargetOf = float (*) (float raw, double sampleRate) noexcept;

struct ControlRow
{
    Control control;
    // The parameter whose raw value the control takes. None for the delay: the processor works it
    // out from the time mode, the time and the note at the host's tempo.
    const char* parameterId;
    double rampSeconds; // how long the smoother glides to a new value
    TargetOf target;
    // Read only at the start of each coefficient interval, not sample by sample.
    bool feedsCoefficients;
};

namespace targets
{
// Clamped to the line, and at least a millisecond.
float delaySamples (float seconds, double sampleRate) noexcept;
float loopGain (float percent, double sampleRate) noexcept;
float toneAmount (float percent, double sampleRate) noexcept;
float highPassLog2 (float hz, double sampleRate) noexcept;
float lowPassLog2 (float hz, double sampleRate) noexcept;
float mixAmount (float percent, double sampleRate) noexcept;
float leftRatio (float stereoChoice, double sampleRate) noexcept;
float duckAmount (float percent, double sampleRate) noexcept;
float motionAmount (float percent, double sampleRate) noexcept;
float driveAmount (float percent, double sampleRate) noexcept;
float diffusionAmount (float percent, double sampleRate) noexcept;
// 1 while the loop holds what it has, 0 while it plays on.
float freezeHold (float onOff, double sampleRate) noexcept;
} // namespace targets

inline constexpr std::array<ControlRow, numControls> controlTable { {
    { Control::delay, nullptr, 0.15, targets::delaySamples, false },
    { Control::feedback, "feedback", 0.03, targets::loopGain, false },
    { Control::tone, "tone", 0.05, targets::toneAmount, true },
    { Control::highPass, "highpass", 0.05, targets::highPassLog2, true },
    { Control::lowPass, "lowpass", 0.05, targets::lowPassLog2, true },
    { Control::mix, "mix", 0.03, targets::mixAmount, false },
    { Control::stereo, "stereo", 0.15, targets::leftRatio, false },
    { Control::duck, "duck", 0.05, targets::duckAmount, false },
    { Control::motion, "motion", 0.05, targets::motionAmount, false },
    { Control::drive, "drive", 0.05, targets::driveAmount, true },
    { Control::diffusion, "diffusion", 0.05, targets::diffusionAmount, true },
    // Short enough to take hold at once, long enough that neither edge clicks.
    { Control::freeze, "freeze", 0.03, targets::freezeHold, false },
} };

constexpr bool everyRowInPlace() noexcept
{
    for (std::size_t i = 0; i < controlTable.size(); ++i)
        if ((std::size_t) controlTable[i].control != i || controlTable[i].target == nullptr)
            return false;
    return true;
}
static_assert (everyRowInPlace(), "every control has its row, at its own place in the table");

constexpr const ControlRow& rowOf (Control c) noexcept { return controlTable[(std::size_t) c]; }
} // namespace echo
