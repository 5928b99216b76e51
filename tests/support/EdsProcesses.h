#pragma once

// Finds the processes of a private session bus's Evolution Data Server by a
// walk of /proc: the services the bus activates keep its process group.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel::test {

// The names, as the kernel keeps them (cut to 15 characters), of the
// calendar factory and the subprocesses it starts for calendars, of the
// source registry, and the start all the services' names share.
inline constexpr std::string_view calendarServiceName = "evolution-calen";
inline constexpr std::string_view sourceRegistryName = "evolution-sourc";
inline constexpr std::string_view edsServiceName = "evolution-";

// The text of /proc/<pid>/stat, or "" when the process has gone. A process
// that ends between the open and the read fails the read with ESRCH, which
// a stream would throw for, so the file is read with stdio.
inline std::string processStat(const std::filesystem::path& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return text;
    char block[512];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : text;
}

// The processes in the process group `group` (a bus's, which the services
// it starts keep) whose name starts with `prefix`, zombies left out.
inline std::vector<pid_t> edsProcesses(pid_t group, std::string_view prefix)
{
    std::vector<pid_t> found;
    if (group <= 0)
        return found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state parent group ...": the name may hold blanks and
        // parentheses, so the fields after it count from its last ")".
        const std::string stat = processStat(entry.path() / "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string_view comm = std::string_view(stat).substr(open + 1, close - open - 1);
        char state = 0;
        long parent = 0;
        long inGroup = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &inGroup) != 3)
            continue;
        if (inGroup == group && state != 'Z' && comm.substr(0, prefix.size()) == prefix)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

} // namespace vantrel::test
