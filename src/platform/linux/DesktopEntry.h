#pragma once

#include "platform/linux/PathAnswers.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnhalt {

// One application desktop entry, read by the freedesktop.org Desktop Entry rules.
struct DesktopEntry {
    QString id;    // the desktop file ID
    QString path;  // the file
    QString name;  // localized for the user's locale
    QString icon;
    QString exec;
    QString tryExec;
    QString startupWMClass;
    bool noDisplay = false;
    bool hidden = false;
    QStringList onlyShowIn, notShowIn;  // desktop names, as XDG_CURRENT_DESKTOP gives them
    // The programs Exec and TryExec run, resolved against PATH, with their
    // canonical paths. For an interpreter, the script it is given instead;
    // nothing when Exec names an interpreter alone or inline code.
    QStringList programs;
    // The words of Exec after the program (for an interpreter, after its
    // script) other than field codes: what the entry always passes.
    QStringList fixedArguments;

    // Neither NoDisplay nor Hidden.
    bool visible() const { return !noDisplay && !hidden; }
    // Visible, and meant for one of the current desktops (most preferred
    // first) by OnlyShowIn and NotShowIn, as menus decide.
    bool shownIn(const QStringList& currentDesktops) const;

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// Desktop file IDs in code-point order, whatever the locale: the order
// that decides between entries nothing else tells apart.
bool idPrecedes(const QString& a, const QString& b);

// The entry in `file`, known by the desktop file ID `id`, its programs
// resolved against the folders of `pathVariable`. A file that is not an
// application, or lacks its name, still yields an entry, hidden, since it
// shadows the same ID in later folders. Nothing when the file cannot be
// read as a desktop file. Nothing in it is ever run. The file system is
// asked about programs only through `answers`: while any answer is pending,
// the entry lacks those programs and is to be read again once they are asked.
std::optional<DesktopEntry> readDesktopEntry(const QString& file, const QString& id, const QString& pathVariable,
                                             const PathAnswers& answers);

}  // namespace tarnhalt
