#pragma once

#include <QString>

#include <optional>

namespace tarnhalt {

// The folder "Tarnhalt" in the user's data directory ($XDG_DATA_HOME, by
// default ~/.local/share), or in the temporary directory when there is none.
// It is not created here.
QString supportDirectory();

QString defaultLedgerPath();  // supportDirectory() + "frozen.json"
QString instanceLockPath();   // supportDirectory() + "instance.lock"

// Creates a folder with its missing parents; returns an error description.
std::optional<QString> createFolder(const QString& path);

}  // namespace tarnhalt
