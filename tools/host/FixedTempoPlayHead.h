#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace host
{
// A play head that reports a fixed tempo, or none at all: what the renderer and the tests give a
// plug-in in place of a music program's transport.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (std::optional<double> bpmToReport = {}) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    std::optional<double> bpm;
};
} // namespace host
