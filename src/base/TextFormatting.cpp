/*
 * Turns byte counts and percentages into short display texts, choosing the unit or the decimals by
 * the size of the value.
 */
#include "base/TextFormatting.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tarnhalt {

QString formatBytes(std::uint64_t bytes)
{
    if (bytes <= 999)
        return QString::number(bytes) + QStringLiteral(" bytes");
    static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    size_t unit = 0;
    // 999.5 and up would round to 1000: the next unit reads better.
    while (value >= 999.5 && unit < units.size() - 1) {
        // 999,600 bytes start as 999.6 KB, become 0.9996 here and print as "1 MB". At PB the loop
        // stops, however large the value.
        value /= 1000.0;
        ++unit;
    }
    const double rounded = std::round(value * 10.0) / 10.0;
    char text[64];
    // Drops a needless ".0": 2,000 bytes give "2 KB", 1,500 give "1.5 KB". The tolerance absorbs
    // floating-point error.
    if (std::fabs(rounded - std::round(rounded)) < 0.001)
        std::snprintf(text, sizeof text, "%.0f %s", rounded, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", rounded, units[unit]);
    return QString::fromLatin1(text);
}

QString formatPercent(double percent)
{
    char text[64];
    if (percent < 10)
        std::snprintf(text, sizeof text, "%.1f%%", percent);
    else
        std::snprintf(text, sizeof text, "%.0f%%", percent);
    return QString::fromLatin1(text);
}

}  // namespace tarnhalt
