#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarnhalt {

// What became of reading one file.
struct RegularFileRead {
    enum class Status {
        ok,
        missing,     // nothing at that path
        notRegular,  // a FIFO, a device, a folder, a socket
        tooLarge,    // larger than the caller's cap
        failed,      // could not be opened or read (errno kept)
    };
    Status status = Status::failed;
    QByteArray bytes;
    int error = 0;

    bool ok() const { return status == Status::ok; }
};

// Reads a whole file that lies outside /proc. The file is opened without
// blocking (a FIFO or a device never hangs the caller) and read only when it
// is a regular file no larger than `maxBytes`.
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes);

// Whether `path` names something other than a regular file; false when
// nothing is there. Used before handing a path to a reader that opens it
// itself (QSettings, QSaveFile).
bool isIrregularFile(const QString& path);

}  // namespace tarnhalt
