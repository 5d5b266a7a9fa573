#pragma once

#include <filesystem>
#include <fstream>
#include <string>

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
} // namespace testing_support
