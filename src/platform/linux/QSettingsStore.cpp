#include "platform/linux/QSettingsStore.h"

namespace tarnhalt {

QSettingsStore::QSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnhalt"),
                                            QStringLiteral("Tarnhalt")))
{
}

QSettingsStore::QSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

std::optional<QVariant> QSettingsStore::value(const QString& key) const
{
    // Absence is told apart only by contains(): a stored empty value is not absent.
    if (!settings_->contains(key))
        return std::nullopt;
    return settings_->value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
}

}  // namespace tarnhalt
