#pragma once

#include "prefs/KeyValueStore.h"

#include <QHash>
#include <QSettings>

#include <memory>

namespace tarnhalt {

// The user defaults as QSettings keeps them on Linux: an INI file, by default
// $XDG_CONFIG_HOME/Tarnhalt/Tarnhalt.conf, and no other file.
//
// QSettings reads its file with a plain blocking open, so it is given the
// file only while that is a regular file or missing. A FIFO, a device or a
// folder in its place makes an empty store that cannot save: changes then
// hold for this run only, as they do when the file cannot be written. The
// file is checked again before each change and sync, since QSettings reads
// it again when it writes.
class QSettingsStore final : public KeyValueStore {
public:
    QSettingsStore();                                 // the user's own settings
    explicit QSettingsStore(const QString& iniPath);  // a given file

    std::optional<QVariant> value(const QString& key) const override;
    // Saved at once: a file that cannot be written is told at the change.
    std::optional<QString> setValue(const QString& key, const QVariant& value) override;

    // Whether changes reach the file.
    bool canSave() const { return settings_ != nullptr; }
    void sync();

private:
    // False once the file is not a regular one; what was read stays, in memory.
    bool fileStillUsable();

    QString path_;
    std::unique_ptr<QSettings> settings_;  // none when the file cannot be used
    QHash<QString, QVariant> unsaved_;     // values held for this run only
};

}  // namespace tarnhalt
