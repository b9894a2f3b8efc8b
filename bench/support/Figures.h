#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tarnhalt::bench {

// How a set of measurements spreads: its smallest value, median, 95th
// percentile and largest value.
struct Spread {
    double min = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
};

inline Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
    };
    return {values.front(), at(0.5), at(0.95), values.back()};
}

// `--name=N` from the command line, or `fallback`. Exits on a value that is
// not a positive whole number.
inline int intOption(int argc, char** argv, const char* name, int fallback)
{
    const std::string prefix = std::string(name) + '=';
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0)
            continue;
        char* end = nullptr;
        const long value = std::strtol(argv[i] + prefix.size(), &end, 10);
        if (*end != '\0' || value <= 0) {
            std::fprintf(stderr, "%s wants a positive whole number\n", name);
            std::exit(2);
        }
        return static_cast<int>(value);
    }
    return fallback;
}

}  // namespace tarnhalt::bench
