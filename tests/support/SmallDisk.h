#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support
{
// Runs `work` in a child process in which `folder` (which must exist) is a new, empty file system
// of `kilobytes`: a tmpfs mounted in a mount namespace of the child's own, so that nothing outside
// the child ever sees it and nothing stays mounted when it ends. `work` returns what it found
// wrong, one line each; they come back here. Nothing comes back when this machine lets no process
// mount one (no user namespaces, and no privilege to make a mount namespace).
std::optional<std::vector<std::string>> onSmallDisk (const juce::File& folder, int kilobytes,
                                                     const std::function<std::vector<std::string>()>& work);

// Fills the file system that `folder` is on with one file in it, until a write no longer fits.
void fillDisk (const juce::File& folder);
} // namespace testing_support
