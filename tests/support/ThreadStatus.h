#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support
{
// The status line `key` of this process's thread named `name` (-1 when there is none), as
// /proc/self/task/*/status gives it: "voluntary_ctxt_switches" counts the times it has waited.
inline long threadStatus (const std::string& name, const std::string& key)
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string comm;
        std::getline (std::ifstream (task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind (key + ":", 0) == 0)
                return std::stol (line.substr (key.size() + 1));
    }
    return -1;
}
} // namespace testing_support
