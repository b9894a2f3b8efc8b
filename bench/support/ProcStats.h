#pragma once

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace tarnhalt::bench {

// One thread's run time as the scheduler counts it: /proc/<pid>/task/<tid>/
// schedstat holds nanoseconds on the CPU (field 1) and how many times the
// thread was put on a CPU (field 3), which counts its wake-ups.
struct ThreadTime {
    pid_t tid = 0;
    std::string name;
    std::uint64_t ns = 0;
    std::uint64_t slices = 0;
};

inline std::string readLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Every live thread of `pid`. A thread that has ended is no longer listed:
// its time is in processTicks() only.
inline std::vector<ThreadTime> threadTimes(pid_t pid)
{
    std::vector<ThreadTime> threads;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return threads;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        ThreadTime t;
        t.tid = static_cast<pid_t>(std::stol(e->d_name));
        t.name = readLine(dir + '/' + e->d_name + "/comm");
        std::istringstream fields(readLine(dir + '/' + e->d_name + "/schedstat"));
        std::uint64_t waiting = 0;
        fields >> t.ns >> waiting >> t.slices;
        threads.push_back(t);
    }
    ::closedir(d);
    return threads;
}

inline std::uint64_t cpuNs(pid_t pid)
{
    std::uint64_t sum = 0;
    for (const ThreadTime& t : threadTimes(pid))
        sum += t.ns;
    return sum;
}

// Fields 14 and 15 of /proc/<pid>/stat in milliseconds: coarse (10 ms
// ticks), but they keep the time of threads that have ended.
inline double processTicksMs(pid_t pid)
{
    const std::string stat = readLine("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The state letter of /proc/<pid>/stat ('T' when stopped), or 0 when gone.
inline char processState(pid_t pid)
{
    const std::string stat = readLine("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM", ...).
inline double statusKB(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ':', 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    return 0;
}

inline double residentMB(pid_t pid)
{
    return statusKB(pid, "VmRSS") / 1024.0;
}

// Every pid in /proc.
inline std::vector<pid_t> allPIDs()
{
    std::vector<pid_t> pids;
    DIR* d = ::opendir("/proc");
    if (!d)
        return pids;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] >= '1' && e->d_name[0] <= '9')
            pids.push_back(static_cast<pid_t>(std::stol(e->d_name)));
    ::closedir(d);
    return pids;
}

// The pids whose parent is `ppid`, read from the whole process table.
inline std::vector<pid_t> childrenOf(pid_t ppid)
{
    std::vector<pid_t> children;
    DIR* d = ::opendir("/proc");
    if (!d)
        return children;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        const std::string stat = readLine(std::string("/proc/") + e->d_name + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        if (parent == ppid)
            children.push_back(static_cast<pid_t>(std::stol(e->d_name)));
    }
    ::closedir(d);
    return children;
}

}  // namespace tarnhalt::bench
