#pragma once

#include "process/FreezeRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tarnhalt {

// What reading the ledger found.
struct LedgerContents {
    enum class Kind {
        noRecords,   // no file, or a file of zero bytes
        records,     // a list, possibly empty
        unreadable,  // could not be read or decoded; `error` says why
    };
    Kind kind = Kind::noRecords;
    std::vector<FreezeRecord> records;
    QString error;
};

// Writes the records atomically: a reader sees the previous ledger or the new
// one, never a partial file, also after a crash or a power cut. Creates the
// folder when missing. Returns an error description on failure.
std::optional<QString> writeLedger(const std::vector<FreezeRecord>& records, const QString& path);

// A ledger holds a few records; anything larger than this is not one.
inline constexpr qint64 kMaxLedgerBytes = 4 * 1024 * 1024;

// Reads without blocking: a FIFO, a device or a file above kMaxLedgerBytes at
// the path is unreadable, like a malformed ledger.
LedgerContents readLedger(const QString& path);

// The JSON text of the ledger, and its strict reading. A decoding error says
// what was wrong and where, because a user may have to read it.
QByteArray encodeLedger(const std::vector<FreezeRecord>& records);
LedgerContents decodeLedger(const QByteArray& json);

}  // namespace tarnhalt
