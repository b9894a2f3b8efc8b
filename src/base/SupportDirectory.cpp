/*
 * Works out paths inside one per-user folder and creates folders on request. The path functions
 * only build strings, so nothing guarantees the folder exists until createFolder has run on it.
 */
#include "base/SupportDirectory.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>

namespace tarnhalt {

QString supportDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("Tarnhalt"));
}

QString defaultLedgerPath()
{
    return QDir(supportDirectory()).filePath(QStringLiteral("frozen.json"));
}

QString instanceLockPath()
{
    return QDir(supportDirectory()).filePath(QStringLiteral("instance.lock"));
}

std::optional<QString> createFolder(const QString& path)
{
    std::error_code error;
    const std::filesystem::path folder(path.toStdString());
    // With an error_code, failure lands in `error` instead of being thrown. A folder that already
    // exists is no error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return QStringLiteral("Could not create the folder %1: %2")
            .arg(path, QString::fromLocal8Bit(error.message().c_str()));
    return std::nullopt;
}

}  // namespace tarnhalt
