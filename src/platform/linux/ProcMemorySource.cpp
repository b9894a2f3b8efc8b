/*
 * Takes total and available memory and a pressure level from procfs text. read() opens the root
 * folder anew on each call and gives nothing without usable meminfo, while missing or unreadable
 * pressure data just leaves the level unset. The two parsers work on text alone and keep no state.
 */
#include "platform/linux/ProcMemorySource.h"

#include "platform/linux/ProcDirectory.h"

#include <QFile>
#include <QList>

namespace tarnhalt {
namespace {

// meminfo is some 1.5 KiB, pressure/memory two lines.
constexpr size_t kFileBytes = 16384;

std::optional<QByteArray> readWhole(const ProcDirectory& root, const char* name)
{
    char buf[kFileBytes];
    const auto text = readSmallFile(root.fd(), name, buf);
    if (!text)
        return std::nullopt;
    // The text is a view into `buf`, which ends with this function, so the bytes are copied out.
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

// The value of "key avg10=" on the line that starts with `kind`.
std::optional<double> avg10(const QByteArray& text, const QByteArray& kind)
{
    for (const QByteArray& line : text.split('\n')) {
        // The added space makes the first word match whole, not just as a prefix.
        if (!line.startsWith(kind + ' '))
            continue;
        for (const QByteArray& field : line.split(' ')) {
            if (field.startsWith("avg10=")) {
                bool ok = false;
                // Skips the six characters of "avg10=", so "some avg10=7.25 avg60=3.10" gives
                // 7.25.
                const double v = field.mid(6).toDouble(&ok);
                if (ok)
                    return v;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

ProcMemorySource::ProcMemorySource(const QString& procRoot) : root_(QFile::encodeName(procRoot)) {}

std::optional<MemoryStats> parseMeminfo(const QByteArray& text)
{
    std::optional<std::uint64_t> total, available;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        if (key != "MemTotal" && key != "MemAvailable")
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        std::uint64_t factor = 1;
        // "16384 kB" becomes 16384 * 1024 = 16777216 bytes; a number without the unit counts as
        // bytes.
        if (value.endsWith(" kB")) {
            value.chop(3);
            factor = 1024;
        }
        bool ok = false;
        const qulonglong number = value.trimmed().toULongLong(&ok);
        // An unreadable figure for either key discards the whole text; other lines were skipped
        // above.
        if (!ok)
            return std::nullopt;
        (key == "MemTotal" ? total : available) = number * factor;
    }
    if (!total || !available)
        return std::nullopt;
    return MemoryStats{*total, *available, std::nullopt};
}

std::optional<std::int32_t> pressureLevelFromPSI(const QByteArray& text)
{
    const auto some = avg10(text, "some");
    const auto full = avg10(text, "full");
    if (!some)
        return std::nullopt;
    // Levels are tested from the most severe down, so some = 12 with full = 3 gives 4. A missing
    // "full" line just rules out level 8.
    if (full && *full >= 10.0)
        return 8;
    if (*some >= 10.0)
        return 4;
    if (*some >= 7.0)
        return 2;
    return 1;
}

std::optional<MemoryStats> ProcMemorySource::read() const
{
    const ProcDirectory root(root_.constData());
    if (!root.isOpen())
        return std::nullopt;
    const auto meminfo = readWhole(root, "meminfo");
    if (!meminfo)
        return std::nullopt;
    auto stats = parseMeminfo(*meminfo);
    if (!stats)
        return std::nullopt;
    if (const auto psi = readWhole(root, "pressure/memory"))
        stats->pressureLevel = pressureLevelFromPSI(*psi);
    return stats;
}

}  // namespace tarnhalt
