#pragma once

#include "prefs/LoginItemController.h"
#include "process/ProcessFacts.h"

namespace tarnhalt {

// Launch at login as an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<desktop file ID>.desktop, that runs this
// program with --background.
class XdgAutostartService final : public LoginItemService {
public:
    // The user's autostart folder, this program's desktop file ID and the
    // executable that runs now, as the process facts read it.
    explicit XdgAutostartService(const ProcessFacts& facts);
    XdgAutostartService(const QString& autostartFolder, const QString& desktopFileID, const QString& executablePath);

    // notFound while the program's own file cannot be named in an entry.
    Status status() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    QString entryPath() const;

private:
    QString folder_;
    QString desktopFileID_;
    QString executable_;
};

// The Exec value that runs `path` with no arguments: the path in double
// quotes with ", `, $ and \ escaped, and % doubled.
QString quotedExec(const QString& path);

}  // namespace tarnhalt
