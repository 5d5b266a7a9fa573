#pragma once

#include <juce_core/juce_core.h>

// Sets HOME to a temporary folder and starts the framework, once per fuzzing process.
void startFuzzing();

// The folder that stands in for the user's home.
juce::File fuzzHome();
