#pragma once

#include "platform/linux/DesktopEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnhalt {

// The desktop entries of the user's data folders, in the standard's
// precedence: the first folder that holds a desktop file ID wins. Nothing
// from an entry is ever run.
class DesktopEntryIndex {
public:
    // The folders that hold "applications": $XDG_DATA_HOME, $XDG_DATA_DIRS
    // and the Flatpak export folders.
    DesktopEntryIndex();
    explicit DesktopEntryIndex(const QStringList& applicationFolders);

    // Re-reads the files that changed, added or removed ones included; true
    // when any entry did. One stat per file and folder when nothing did.
    bool refresh();
    // Bumped whenever the entries change.
    quint64 generation() const { return generation_; }

    // Visible application entries (not Hidden), by ID.
    const DesktopEntry* find(const QString& id) const;
    // The entry that names a process matched only by its program: of the
    // entries whose Exec or TryExec runs one of `programs`, those whose fixed
    // arguments `arguments` (the command line after argv[0]) carries, or
    // that have none, come first, then visible ones, then by ID. An entry
    // whose fixed arguments are not carried names the process only when it
    // is visible and the only entry running its programs: a settings or
    // launcher entry of a program does not name the program itself.
    const DesktopEntry* findByCommand(const QStringList& programs, const QStringList& arguments) const;
    // The entry whose file is this path.
    const DesktopEntry* findByFile(const QString& path) const;
    // The entry whose StartupWMClass is exactly this, a visible one first.
    const DesktopEntry* findByStartupWMClass(const QString& wmClass) const;
    // The entry whose ID is this, ignoring case.
    const DesktopEntry* findIgnoringCase(const QString& id) const;

    const QStringList& folders() const { return folders_; }

    static QStringList standardFolders();

private:
    // What stat tells of a file or folder: any write, replacement or
    // change of a link's target changes it.
    struct Stamp {
        quint64 device = 0, inode = 0;
        qint64 size = -1, modified = 0, changed = 0;  // times in nanoseconds
        quint32 mode = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    struct File {
        QByteArray encodedPath;
        int dir = -1;     // the index of its folder in Folder::dirs
        QByteArray name;  // its name in that folder
        QString path, id;
        Stamp stamp;
        bool settled = false;  // see isSettled()
        std::optional<DesktopEntry> entry;
        bool awaitingAnswers = false;  // read before the file system was asked about its programs
    };
    struct Folder {
        QString path;
        std::vector<std::pair<QByteArray, Stamp>> dirs;  // the folder and every folder below it
        bool dirsSettled = false;
        std::vector<File> files;
        bool scanned = false;
    };
    static Stamp stampOf(const QByteArray& encodedPath);
    static Stamp stampAt(int dirFD, const QByteArray& name);
    static bool isSettled(const Stamp& stamp, qint64 now);
    // Of two entries that name the same thing: the visible one, else the
    // first by ID.
    static bool entryPrecedes(const DesktopEntry& a, const DesktopEntry& b);
    bool rescan(Folder& folder, qint64 now, const QString& pathVariable);
    bool reread(File& file, qint64 now, const QString& pathVariable);
    void merge();

    QStringList folders_;
    std::vector<Folder> scanned_;
    QHash<QString, DesktopEntry> byID_;
    QHash<QString, QStringList> idsByProgram_;
    QHash<QString, QString> idByFile_;
    QHash<QString, QString> idByStartupWMClass_;
    QHash<QString, QString> idByLowerID_;
    quint64 generation_ = 0;
    // For one refresh: what the file system said of the programs entries run.
    PathAnswers answers_;
};

}  // namespace tarnhalt
