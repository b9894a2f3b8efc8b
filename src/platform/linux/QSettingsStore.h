#pragma once

#include "prefs/KeyValueStore.h"

#include <QSettings>

#include <memory>

namespace tarnhalt {

// The user defaults as QSettings keeps them on Linux: an INI file, by default
// $XDG_CONFIG_HOME/Tarnhalt/Tarnhalt.conf.
class QSettingsStore final : public KeyValueStore {
public:
    QSettingsStore();                                 // the user's own settings
    explicit QSettingsStore(const QString& iniPath);  // a given file

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;

    QString fileName() const { return settings_->fileName(); }
    void sync() { settings_->sync(); }

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tarnhalt
