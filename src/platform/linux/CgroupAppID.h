#pragma once

#include <QString>
#include <QStringList>

namespace tarnhalt {

// The application IDs a systemd unit name stands for, most likely first:
//   app[-<launcher>]-<appid>-<random>.scope
//   app[-<launcher>]-<appid>[@<instance>].service
//   app-<appid>.slice
// and the older prefixes apps-, flatpak- and dbus-<bus name>-, plus snap
// scopes snap.<name>.<app>-<uuid>.scope (giving <name>_<app>). Escapes such
// as \x2d are decoded after matching. Empty for names that are not
// applications (session-2.scope, vte-spawn-<uuid>.scope, dbus.service).
QStringList appIDsFromUnitName(const QString& unit);

// The application IDs of a process's cgroup path (the "0::" line of
// /proc/<pid>/cgroup), from its deepest unit up. A scope that is not an
// application (a login session, a terminal's shell) ends the search: what
// runs inside it was not started as an application.
QStringList appIDsFromCgroupPath(const QString& path);

// Undoes systemd's \xNN escaping.
QString unescapeUnitName(const QString& text);

}  // namespace tarnhalt
