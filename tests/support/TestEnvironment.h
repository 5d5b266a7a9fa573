#pragma once

#include "FixedTempoPlayHead.h"
#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_support
{
// Every test process runs with HOME pointing at a fresh temporary folder, so the per-user
// settings files the plug-in reads and writes never touch a real user's settings.
juce::File temporaryHome();

// Removes every settings file from the temporary home.
void clearSettings();

using TempoPlayHead = host::FixedTempoPlayHead;
} // namespace testing_support
