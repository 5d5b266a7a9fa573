#pragma once

#include "family/audio/TruePeak.h"

#include <array>
#include <atomic>

namespace family
{
// Where the audio thread leaves levels for a level meter, which takes them by exchange: the
// largest peak of each channel since the last take, how many samples that covered, how many
// channels there were and whether anything clipped. The rest belongs to the audio thread.
struct MeterTap
{
    std::array<std::atomic<float>, 2> peak { { 0.0f, 0.0f } };
    std::atomic<int> samples { 0 };
    std::atomic<int> channels { 2 };
    std::atomic<bool> clip { false };
    std::array<int, 2> flatRun { { 0, 0 } }; // samples in a row at full scale, per channel
    std::array<TruePeak, 2> oversamplers;
};
} // namespace family
