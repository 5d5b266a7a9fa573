#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// Makes a new, empty folder that no other process can have chosen (mkdtemp), points HOME at it,
// so that the per-user settings the plug-in reads and writes stay inside it, and returns it.
// Test processes started together (ctest -j) each get their own.
juce::File makeTemporaryHome (const char* prefix);
} // namespace testing_support
