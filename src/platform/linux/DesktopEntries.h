#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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
    // The programs Exec and TryExec run, resolved against PATH, with their
    // canonical paths; empty when Exec names a shell or interpreter alone.
    QStringList programs;
};

// The desktop entries of the user's data folders, in the standard's
// precedence: the first folder that holds a desktop file ID wins. Nothing
// from an entry is ever run.
class DesktopEntryIndex {
public:
    // The folders that hold "applications": $XDG_DATA_HOME, $XDG_DATA_DIRS
    // and the Flatpak export folders.
    DesktopEntryIndex();
    explicit DesktopEntryIndex(const QStringList& applicationFolders);

    // Re-reads the folders that changed; true when anything did.
    bool refresh();
    // Bumped whenever the entries change.
    quint64 generation() const { return generation_; }

    // Visible application entries (not Hidden), by ID.
    const DesktopEntry* find(const QString& id) const;
    // The entry whose Exec or TryExec runs this program.
    const DesktopEntry* findByProgram(const QString& path) const;
    // The entry whose file is this path.
    const DesktopEntry* findByFile(const QString& path) const;

    const QStringList& folders() const { return folders_; }

    static QStringList standardFolders();

private:
    struct Folder {
        QString path;
        QList<QPair<QString, qint64>> signature;  // every folder below, with its change time
        std::vector<DesktopEntry> entries;
    };
    void merge();

    QStringList folders_;
    std::vector<Folder> scanned_;
    QHash<QString, DesktopEntry> byID_;
    QHash<QString, QString> idByProgram_;
    QHash<QString, QString> idByFile_;
    quint64 generation_ = 0;
};

// The arguments of a desktop Exec line, unquoted by the standard's rules,
// with "%%" as "%" and field codes (%f, %U, ...) dropped. Empty when unparsable.
QStringList execArguments(const QString& exec);
// The program an Exec line runs: `env VAR=...` prefixes skipped, resolved
// against the folders of `pathVariable`. Empty when there is none.
QString execProgram(const QString& exec, const QString& pathVariable);
// Shells and interpreters, which stand for many applications.
bool isInterpreter(const QString& program);

}  // namespace tarnhalt
