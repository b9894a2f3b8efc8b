#pragma once

#include "support/Spawn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace tarnhalt::bench {

// The command every benchmark compares with, started directly (not through
// a shell): it reads the facts the program reads, of every process.
inline const std::vector<std::string> kPsCommand = {"ps", "-e", "-o", "pid,ppid,uid,stat,rss,time,lstart,comm"};
inline constexpr const char* kPsText = "ps -e -o pid,ppid,uid,stat,rss,time,lstart,comm";

// One run of something timed: wall and CPU milliseconds.
using Timed = std::function<ToolCost()>;

// Work of this thread, timed with the thread's own CPU clock.
inline Timed onThisThread(std::function<void()> work)
{
    return [work = std::move(work)] {
        const auto cpu = [] {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
        };
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = cpu();
        work();
        const double cpu1 = cpu();
        return ToolCost{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                        cpu1 - cpu0, true};
    };
}

inline Timed tool(std::vector<std::string> argv)
{
    return [argv = std::move(argv)] { return runTool(argv); };
}

// Ratios of each candidate to one yardstick, taken round by round: every
// round runs the yardstick and each candidate once, in an order rotated from
// round to round, and each round gives one ratio per candidate. A load that
// comes and goes on a shared machine then falls on both sides of a ratio
// alike instead of on one block of runs.
class AlternatingRounds {
public:
    struct Candidate {
        std::string label;
        Timed run;
    };

    AlternatingRounds(std::string yardstickLabel, Timed yardstick, std::vector<Candidate> candidates)
        : yardstickLabel_(std::move(yardstickLabel)),
          yardstick_(std::move(yardstick)),
          candidates_(std::move(candidates))
    {
    }

    void run(int rounds)
    {
        const std::size_t n = candidates_.size() + 1;
        wallRatios_.assign(candidates_.size(), {});
        cpuRatios_.assign(candidates_.size(), {});
        wall_.assign(n, {});
        cpu_.assign(n, {});
        for (int r = 0; r < rounds; ++r) {
            std::vector<ToolCost> costs(n);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(r)) % n;
                costs[i] = i == 0 ? yardstick_() : candidates_[i - 1].run();
            }
            for (std::size_t i = 0; i < n; ++i) {
                wall_[i].push_back(costs[i].wallMs);
                cpu_[i].push_back(costs[i].cpuMs);
            }
            for (std::size_t c = 0; c < candidates_.size(); ++c) {
                wallRatios_[c].push_back(costs[c + 1].wallMs / costs[0].wallMs);
                cpuRatios_[c].push_back(costs[c + 1].cpuMs / costs[0].cpuMs);
            }
        }
    }

    // min / median / max of the ratios, and the median times themselves.
    void print() const
    {
        std::printf("%-44s %10s %10s   %-26s %-26s\n", "", "wall ms", "CPU ms", "x ps wall (min/med/max)",
                    "x ps CPU (min/med/max)");
        std::printf("%-44s %10.2f %10.2f   %-26s %-26s\n", yardstickLabel_.c_str(), median(wall_[0]), median(cpu_[0]),
                    "1", "1");
        for (std::size_t c = 0; c < candidates_.size(); ++c)
            std::printf("%-44s %10.2f %10.2f   %-26s %-26s\n", candidates_[c].label.c_str(), median(wall_[c + 1]),
                        median(cpu_[c + 1]), spreadText(wallRatios_[c]).c_str(), spreadText(cpuRatios_[c]).c_str());
    }

    double medianCpuRatio(std::size_t candidate) const { return median(cpuRatios_.at(candidate)); }
    double medianWallRatio(std::size_t candidate) const { return median(wallRatios_.at(candidate)); }

private:
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static std::string spreadText(std::vector<double> v)
    {
        if (v.empty())
            return "-";
        std::sort(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f", v.front(), v[v.size() / 2], v.back());
        return text;
    }

    std::string yardstickLabel_;
    Timed yardstick_;
    std::vector<Candidate> candidates_;
    std::vector<std::vector<double>> wallRatios_, cpuRatios_, wall_, cpu_;
};

}  // namespace tarnhalt::bench
