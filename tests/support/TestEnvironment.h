#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace testing_support
{
// Every test process runs with HOME pointing at a fresh temporary folder, so the per-user
// settings files the plug-in reads and writes never touch a real user's settings.
juce::File temporaryHome();

// Removes every settings file from the temporary home.
void clearSettings();

// A play head that reports a fixed tempo, or none.
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (std::optional<double> bpmToReport = {}) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    std::optional<double> bpm;
};
} // namespace testing_support
