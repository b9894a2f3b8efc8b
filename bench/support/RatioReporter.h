#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarnhalt::bench {

// The console's usual table, then the figures again side by side as ratios
// to the named yardsticks: machines differ too much for absolute times to
// travel, while a ratio to `ps` on the same machine in the same minute does.
// Each benchmark gives its CPU time in the counter "cpu_ms" when the work
// happens in a child process; otherwise its own CPU time counts. With
// repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Row {
        std::string benchmark;  // the function's name, BM_...
        std::string label;      // what the reader sees
    };

    // In colour only on a terminal.
    RatioReporter(std::vector<Row> rows, std::vector<Row> yardsticks)
        : benchmark::ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
          rows_(std::move(rows)),
          yardsticks_(std::move(yardsticks))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (!median && (run.run_type == Run::RT_Aggregate || medians_.count(name)))
                continue;
            Figure f;
            f.wallMs = run.GetAdjustedRealTime() * msPer(run.time_unit);
            const auto cpu = run.counters.find("cpu_ms");
            f.cpuMs = cpu != run.counters.end() ? cpu->second.value : run.GetAdjustedCPUTime() * msPer(run.time_unit);
            figures_[name] = f;
            if (median)
                medians_[name] = true;
        }
    }

    // The side-by-side table; call after RunSpecifiedBenchmarks().
    void printRatios() const
    {
        std::printf("\n%-44s %10s %10s", "Side by side (medians)", "wall ms", "CPU ms");
        for (const Row& y : yardsticks_)
            std::printf("  %-24s", ("x " + y.label + " (wall, CPU)").c_str());
        std::printf("\n");
        for (const std::vector<Row>* group : {&rows_, &yardsticks_}) {
            for (const Row& row : *group) {
                const auto it = figures_.find(row.benchmark);
                if (it == figures_.end())
                    continue;
                std::printf("%-44s %10.3f %10.3f", row.label.c_str(), it->second.wallMs, it->second.cpuMs);
                for (const Row& y : yardsticks_) {
                    const auto base = figures_.find(y.benchmark);
                    if (base == figures_.end() || base->second.wallMs <= 0 || base->second.cpuMs <= 0) {
                        std::printf("  %-24s", "-");
                        continue;
                    }
                    char cell[64];
                    std::snprintf(cell, sizeof cell, "%.3f, %.3f", it->second.wallMs / base->second.wallMs,
                                  it->second.cpuMs / base->second.cpuMs);
                    std::printf("  %-24s", cell);
                }
                std::printf("\n");
            }
        }
    }

    // Wall time of `benchmark` divided by that of `yardstick`; 0 when either is missing.
    double wallRatio(const std::string& benchmark, const std::string& yardstick) const
    {
        const auto a = figures_.find(benchmark), b = figures_.find(yardstick);
        return a == figures_.end() || b == figures_.end() || b->second.wallMs <= 0
                   ? 0
                   : a->second.wallMs / b->second.wallMs;
    }
    double cpuRatio(const std::string& benchmark, const std::string& yardstick) const
    {
        const auto a = figures_.find(benchmark), b = figures_.find(yardstick);
        return a == figures_.end() || b == figures_.end() || b->second.cpuMs <= 0 ? 0
                                                                                  : a->second.cpuMs / b->second.cpuMs;
    }

private:
    struct Figure {
        double wallMs = 0;
        double cpuMs = 0;
    };

    static double msPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-6;
        case benchmark::kMicrosecond: return 1e-3;
        case benchmark::kMillisecond: return 1;
        case benchmark::kSecond: return 1e3;
        }
        return 1;
    }

    std::vector<Row> rows_;
    std::vector<Row> yardsticks_;
    std::map<std::string, Figure> figures_;
    std::map<std::string, bool> medians_;
};

}  // namespace tarnhalt::bench
