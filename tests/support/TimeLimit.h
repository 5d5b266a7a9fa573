#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace testing_support
{
// Runs `work` on a thread of its own and returns what it returns. A case that has not ended
// within the limit (a read waiting for a writer that never comes) fails the run at once: nothing
// else could end it. A guard against hangs, not a measure of speed.
template <typename Work>
auto withinTimeLimit (const std::string& what, Work work)
{
    constexpr int limitInSeconds = 30;
    auto done = std::async (std::launch::async, std::move (work));
    if (done.wait_for (std::chrono::seconds (limitInSeconds)) == std::future_status::timeout)
    {
        ADD_FAILURE() << what << " did not end within " << limitInSeconds << " s";
        std::fprintf (stderr, "%s did not end within %d s\n", what.c_str(), limitInSeconds);
        std::_Exit (1);
    }
    return done.get();
}
} // namespace testing_support
