#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// What libFuzzer calls in every target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

// Sets HOME to a temporary folder and starts the framework, once per fuzzing process.
void startFuzzing();

// The folder that stands in for the user's home.
juce::File fuzzHome();
