#include "cli/ListCommand.h"

#include "base/SupportDirectory.h"
#include "base/TerminalText.h"
#include "base/TextFormatting.h"
#include "control/ListDocument.h"
#include "core/PassInputs.h"
#include "core/SampleReconciliation.h"
#include "core/UserPolicy.h"
#include "freeze/Ledger.h"
#include "prefs/AppSettings.h"

#include <QThread>

#include <unistd.h>

namespace tarnhalt {
namespace {

// A column `width` wide with one space before the next: a text that does
// not fit is cut and ends with an ellipsis.
QString padded(const QString& text, int width)
{
    const QString safe = terminalText(text);
    return safe.size() >= width ? safe.left(width - 2) + QStringLiteral("\u2026 ") : safe.leftJustified(width);
}

void printTable(QTextStream& out, const SampleBatch& batch)
{
    out << padded("NAME", 28) << padded("BUNDLE ID", 36) << padded("PID", 9) << padded("PROCS", 7)
        << padded("MEMORY", 11) << padded("CPU", 8) << "PAUSING\n";
    for (const ApplicationSnapshot& s : batch.applications) {
        out << padded(s.name, 28) << padded(s.bundleID.value_or(kMissingValue), 36) << padded(QString::number(s.pid), 9)
            << padded(QString::number(processCount(s)), 7)
            << padded(s.memoryKnown ? formatBytes(s.memory) : kMissingValue, 11)
            << padded(s.cpuPercent ? formatPercent(*s.cpuPercent) : kMissingValue, 8) << pausingText(s) << '\n';
    }
    if (batch.memory)
        out << "Memory: " << formatBytes(batch.memory->used) << " of " << formatBytes(batch.memory->total)
            << " in use, pressure " << rawValue(batch.memory->pressure) << '\n';
    else
        out << "Memory: unavailable\n";
}

}  // namespace

int runListCommand(QTextStream& out, ListFormat format, KeyValueStore& settings, const MonitorServices& services)
{
    // The settings are only read: the running copy owns them as it owns the records.
    const FreezePolicy policy = userPolicy(AppSettings(settings));
    auto pass = [&](const CPUBaseline& baseline) {
        PassInputs inputs = passInputs(services, policy, baseline);
        // The process that prints the list is no application of the user's.
        std::erase_if(inputs.seeds,
                      [self = static_cast<std::int32_t>(::getpid())](const AppSeed& s) { return s.pid == self; });
        return inputs.capture();
    };
    const SampleBatch first = pass({});
    QThread::sleep(1);
    SampleBatch batch = pass(first.baseline);
    // The records are the running copy's: matched here, never rewritten.
    const LedgerContents ledger = readLedger(defaultLedgerPath());
    if (ledger.kind == LedgerContents::Kind::records)
        batch.applications =
            reconcile(batch.applications, ledger.records, {}, 1, *services.facts, *services.scopes).applications;

    if (format == ListFormat::json)
        out << listDocumentText(batch.memory, batch.applications) << '\n';
    else
        printTable(out, batch);
    return 0;
}

}  // namespace tarnhalt
