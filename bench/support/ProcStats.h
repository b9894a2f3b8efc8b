#pragma once

#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcStat.h"
#include "process/ProcessReaders.h"

#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <optional>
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
// its time is in processTicksMs() only.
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

// The stat line of `pid`, or nothing when it is gone. `comm` is left empty:
// it would point into the line, which does not outlive this call.
inline std::optional<ProcStat> stat(pid_t pid)
{
    std::optional<ProcStat> s = parseProcStat(readLine("/proc/" + std::to_string(pid) + "/stat"));
    if (s)
        s->comm = {};
    return s;
}

// utime and stime in milliseconds: coarse (10 ms ticks), but they keep the
// time of threads that have ended.
inline double processTicksMs(pid_t pid)
{
    const std::optional<ProcStat> s = stat(pid);
    return s ? static_cast<double>(s->utime + s->stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) : 0;
}

// The state letter (StateLetter::stopped when stopped), or 0 when gone.
inline char processState(pid_t pid)
{
    const std::optional<ProcStat> s = stat(pid);
    return s ? s->state : 0;
}

// CPU time of the calling thread in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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

// The pids whose parent is `ppid`, read from the whole process table.
inline std::vector<pid_t> childrenOf(pid_t ppid)
{
    std::vector<pid_t> children;
    for (const std::int32_t pid : listAllPIDs(linuxPlatform().facts)) {
        const std::optional<ProcStat> s = stat(pid);
        if (s && s->ppid == ppid)
            children.push_back(pid);
    }
    return children;
}

}  // namespace tarnhalt::bench
