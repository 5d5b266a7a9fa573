#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testing_support
{
// How many times this process's thread named `name` has waited so far (its
// voluntary_ctxt_switches in /proc/self/task/*/status), or -1 when there is no such thread.
inline long timesWaited (const std::string& name)
{
    const std::string key = "voluntary_ctxt_switches:";
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string comm;
        std::getline (std::ifstream (task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind (key, 0) == 0)
                return std::stol (line.substr (key.size()));
    }
    return -1;
}

// Whether the thread named `name` is gone within `limit`. The framework's threads run detached:
// stopping one returns once it has left its work, while the thread itself is still on its way
// out (long under the sanitizers), so "gone" is waited for.
inline bool goneWithin (const std::string& name, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (timesWaited (name) != -1)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace testing_support
