/*
 * Prints the running applications once as a text table, followed by a line on memory use. Two
 * samples are taken one second apart, and the first one's baseline is passed to the second, whose
 * result is the one printed.
 */
#include "ui/ListCommand.h"

#include "base/AppIdentity.h"
#include "base/TextFormatting.h"
#include "core/MonitorServices.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/SamplingPass.h"

#include <QThread>

#include <unistd.h>

namespace tarnhalt {
namespace {

QString padded(const QString& text, int width)
{
    // Long text is cut to width - 1 so that a space still separates the columns: "12345678" in a
    // column of 7 becomes "123456 ".
    return text.size() >= width ? text.left(width - 1) + u' ' : text.leftJustified(width);
}

}  // namespace

int runListCommand(QTextStream& out)
{
    FreezePolicy policy;
    policy.ownBundleID = ownBundleID();
    policy.currentUID = static_cast<std::uint32_t>(::getuid());

    const LinuxPlatform& platform = linuxPlatform();
    Workspace& workspace = platform.workspace;
    // The empty braces mean there is no earlier baseline; of this pass, only its own baseline is
    // used afterwards.
    const SampleBatch first = captureSample(listRunningApplications(policy.ownBundleID, workspace), {}, policy, now(),
                                            platform.facts, platform.memory);
    // Blocks the calling thread, so the command takes at least a second.
    QThread::sleep(1);
    const SampleBatch batch = captureSample(listRunningApplications(policy.ownBundleID, workspace), first.baseline,
                                            policy, now(), platform.facts, platform.memory);

    out << padded("NAME", 28) << padded("BUNDLE ID", 36) << padded("PID", 9) << padded("PROCS", 7)
        << padded("MEMORY", 11) << padded("CPU", 8) << "PAUSING\n";
    for (const ApplicationSnapshot& s : batch.applications) {
        // The main process counts along with its helpers: three helpers give 4, and an entry with
        // no main process shows 0.
        const int processes = s.main ? 1 + static_cast<int>(s.helpers.size()) : 0;
        out << padded(s.name, 28) << padded(s.bundleID.value_or(kMissingValue), 36) << padded(QString::number(s.pid), 9)
            << padded(QString::number(processes), 7)
            << padded(s.memoryKnown ? formatBytes(s.memory) : kMissingValue, 11)
            << padded(s.cpuPercent ? formatPercent(*s.cpuPercent) : kMissingValue, 8)
            << (s.denial ? message(*s.denial) : QStringLiteral("allowed")) << '\n';
    }
    if (batch.memory)
        out << "Memory: " << formatBytes(batch.memory->used) << " of " << formatBytes(batch.memory->total)
            << " in use, pressure " << rawValue(batch.memory->pressure) << '\n';
    else
        out << "Memory: unavailable\n";
    return 0;
}

}  // namespace tarnhalt
