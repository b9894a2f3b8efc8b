#include "platform/linux/QSettingsStore.h"

#include "base/RegularFile.h"

#include <QDir>
#include <QStandardPaths>

namespace tarnhalt {
namespace {

// Where QSettings keeps the user scope of organization and application
// "Tarnhalt"; named here so that it can be checked before QSettings reads it.
QString userSettingsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Tarnhalt/Tarnhalt.conf"));
}

}  // namespace

QSettingsStore::QSettingsStore() : QSettingsStore(userSettingsPath()) {}

QSettingsStore::QSettingsStore(const QString& iniPath) : path_(iniPath)
{
    // QSettings reads the file as it is constructed.
    if (!isIrregularFile(path_))
        settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

bool QSettingsStore::fileStillUsable()
{
    if (!settings_)
        return false;
    if (!isIrregularFile(path_))
        return true;
    for (const QString& key : settings_->allKeys())
        if (!unsaved_.contains(key))
            unsaved_.insert(key, settings_->value(key));
    settings_.reset();
    return false;
}

std::optional<QVariant> QSettingsStore::value(const QString& key) const
{
    if (const auto it = unsaved_.constFind(key); it != unsaved_.constEnd())
        return *it;
    // Absence is told apart only by contains(): a stored empty value is not absent.
    if (!settings_ || !settings_->contains(key))
        return std::nullopt;
    return settings_->value(key);
}

std::optional<QString> QSettingsStore::setValue(const QString& key, const QVariant& value)
{
    if (!fileStillUsable()) {
        unsaved_.insert(key, value);
        return QStringLiteral("Could not write %1: it is not a regular file").arg(path_);
    }
    settings_->setValue(key, value);
    settings_->sync();
    switch (settings_->status()) {
    case QSettings::NoError: return std::nullopt;
    case QSettings::AccessError: return QStringLiteral("Could not write %1: access denied").arg(path_);
    case QSettings::FormatError: return QStringLiteral("Could not write %1: it is not a settings file").arg(path_);
    }
    return QStringLiteral("Could not write %1").arg(path_);
}

void QSettingsStore::sync()
{
    if (fileStillUsable())
        settings_->sync();
}

}  // namespace tarnhalt
