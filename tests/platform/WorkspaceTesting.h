/*
 * Builds what a test needs to run a DesktopWorkspace over a temporary folder: options, desktop
 * entry text and executable scripts, plus a lookup by pid in the resulting list.
 */
#pragma once

#include "platform/linux/DesktopWorkspace.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/XServer.h"

namespace tarnhalt::test {

// The result points into the caller's vector, so it is valid only until that vector changes or
// goes; null means no such pid.
inline const ListedApp* findPID(const std::vector<ListedApp>& apps, pid_t pid)
{
    for (const ListedApp& a : apps)
        if (a.pid == pid)
            return &a;
    return nullptr;
}

inline QByteArray entry(const QByteArray& body)
{
    return "[Desktop Entry]\nType=Application\n" + body + "\n";
}

// A workspace over the given folders of a temporary folder.
inline DesktopWorkspace::Options folderOptions(const TempDir& dir, const QStringList& folders,
                                               const QString& display = QString())
{
    DesktopWorkspace::Options options;
    // Clear the default folders first, so that applications installed on the machine stay out of
    // the test.
    options.applicationFolders.clear();
    for (const QString& f : folders)
        options.applicationFolders << dir.file(f);
    options.display = display;
    options.useWindows = !display.isEmpty();
    return options;
}

// An executable file with the given text (a #! script).
inline QString writeScript(const TempDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.write(name, text);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return path;
}

}  // namespace tarnhalt::test
