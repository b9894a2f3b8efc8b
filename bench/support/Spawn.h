#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnhalt::bench {

// Starts `argv` (looked up on PATH) with its standard output on `out`, or on
// /dev/null when `out` is negative, and its standard error on `err` when
// that is given; with `env` empty it inherits this process's environment.
// Returns the pid, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, int out = -1, const std::vector<std::string>& env = {},
                   int err = -1)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> vars;
    for (const std::string& v : env)
        vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid = -1;
    const int error =
        ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : vars.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// What one run of a command-line tool cost: the time it took, and the CPU
// time it used (user and system, which the kernel keeps exact in sum).
struct ToolCost {
    double wallMs = 0;
    double cpuMs = 0;
    bool ok = false;
};

inline ToolCost runTool(const std::vector<std::string>& argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(argv);
    if (pid < 0)
        return {};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return {};
    const auto end = std::chrono::steady_clock::now();
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime),
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// A tool run from start to exit, output discarded, once per iteration: its
// wall time as the iteration's time (for UseManualTime()), and the child's
// own CPU time beside it as "cpu_ms".
inline void timeTool(benchmark::State& state, const std::vector<std::string>& argv)
{
    double cpu = 0;
    for (auto _ : state) {
        const ToolCost cost = runTool(argv);
        if (!cost.ok) {
            state.SkipWithError((argv[0] + " failed").c_str());
            break;
        }
        state.SetIterationTime(cost.wallMs / 1e3);
        cpu += cost.cpuMs;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// Ends a process this benchmark started, and reaps it.
inline void killAndReap(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace tarnhalt::bench
