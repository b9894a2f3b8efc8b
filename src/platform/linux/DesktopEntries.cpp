/*
 * Keeps an index of desktop entry files in memory and brings it up to date at the cost of a few
 * stat calls when nothing has changed. refresh() compares stored stamps with the disk, has
 * rescan() walk a folder tree again or reread() parse a single file, and then lets merge() rebuild
 * the lookup tables. The tables are empty until the first refresh(). The find functions return
 * pointers into byID_, so a pointer must not be kept across a refresh().
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

// A file changed within this long before it was read may change again
// without its times moving (file times advance with the kernel's coarse
// clock tick), so it is read again at the next refresh.
constexpr qint64 kTimestampGrain = 100'000'000;  // nanoseconds

qint64 realTimeNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

// The order sets precedence, because merge() lets the earlier folder win an ID: the user's own
// data folder comes first, then XDG_DATA_DIRS, then the Flatpak exports if they were not named
// already.
QStringList DesktopEntryIndex::standardFolders()
{
    const QString home = QDir::homePath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = home + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList bases{dataHome};
    bases += dataDirs.split(u':', Qt::SkipEmptyParts);
    for (const QString& flatpak : {home + QStringLiteral("/.local/share/flatpak/exports/share"),
                                   QStringLiteral("/var/lib/flatpak/exports/share")})
        if (!bases.contains(flatpak))
            bases.append(flatpak);
    QStringList folders;
    for (const QString& base : bases) {
        // Cleaning the path first makes /usr/share and /usr/share/ the same folder, so it is not
        // scanned twice.
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

DesktopEntryIndex::DesktopEntryIndex() : DesktopEntryIndex(standardFolders()) {}

DesktopEntryIndex::DesktopEntryIndex(const QStringList& applicationFolders) : folders_(applicationFolders)
{
    // Nothing is read here; the folders start out unscanned, which makes the first refresh() scan
    // each of them.
    for (const QString& f : folders_)
        scanned_.push_back(Folder{f, {}, false, {}, false});
}

DesktopEntryIndex::Stamp DesktopEntryIndex::stampOf(const QByteArray& encodedPath)
{
    return stampAt(AT_FDCWD, encodedPath);
}

DesktopEntryIndex::Stamp DesktopEntryIndex::stampAt(int dirFD, const QByteArray& name)
{
    // Following links: an entry that links elsewhere changes with its target.
    // An empty name stands for the folder itself.
    struct stat st {};
    // A path that cannot be read gets the default stamp. A folder missing at both readings
    // therefore compares equal, and one that has appeared since compares different.
    if ((name.isEmpty() ? ::fstat(dirFD, &st) : ::fstatat(dirFD, name.constData(), &st, 0)) != 0)
        return {};
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changed = static_cast<qint64>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.mode = st.st_mode;
    return s;
}

// With a grain of 100 ms, a file changed 50 ms before `now` is not settled and is read again at
// the next refresh, while one changed 200 ms before is trusted to its stamp.
bool DesktopEntryIndex::isSettled(const Stamp& stamp, qint64 now)
{
    // The change time, unlike the modification time, cannot be set at will:
    // any write moves it to the current coarse time. One far from now came
    // from a clock step, and the next write will move it anyway.
    return stamp.changed < now - kTimestampGrain || stamp.changed > now + kTimestampGrain;
}

bool DesktopEntryIndex::entryPrecedes(const DesktopEntry& a, const DesktopEntry& b)
{
    if (a.visible() != b.visible())
        return a.visible();
    return idPrecedes(a.id, b.id);
}

// Parses one file again and tells whether the tables have to be rebuilt. An entry that still waits
// for answers counts as changed even if it reads the same, because refresh() reads it once more
// before merging.
bool DesktopEntryIndex::reread(File& file, qint64 now, const QString& pathVariable)
{
    // The stamp is taken before reading: a write in between is seen next time.
    file.stamp = stampOf(file.encodedPath);
    file.settled = isSettled(file.stamp, now);
    // Called for its effect alone: what earlier files missed is cleared, so that the call after
    // reading speaks for this file only.
    answers_.takeMissed();
    auto entry = readDesktopEntry(file.path, file.id, pathVariable, answers_);
    file.awaitingAnswers = answers_.takeMissed();
    if (entry == file.entry && !file.awaitingAnswers)
        return false;
    file.entry = std::move(entry);
    return true;
}

// Walks the whole tree below one folder and rebuilds its list of files, taking over the entries
// whose stamps still hold. Returns whether a file was added, removed or read differently.
bool DesktopEntryIndex::rescan(Folder& folder, qint64 now, const QString& pathVariable)
{
    folder.scanned = true;
    // The folders are stamped before the files are listed, so a file added in between moves its
    // folder's time past the stamp and is found at the next refresh. The top folder goes first,
    // which the front() below relies on.
    folder.dirs.clear();
    const QByteArray top = QFile::encodeName(folder.path);
    folder.dirs.emplace_back(top, stampOf(top));
    if (folder.dirs.front().second.size >= 0) {
        QDirIterator it(folder.path, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray dir = QFile::encodeName(it.next());
            folder.dirs.emplace_back(dir, stampOf(dir));
        }
    }
    folder.dirsSettled =
        std::all_of(folder.dirs.begin(), folder.dirs.end(), [now](const auto& d) { return isSettled(d.second, now); });

    QStringList paths;
    QDirIterator it(folder.path, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();  // of two files with one ID (vendor/a, vendor-a), the same one wins each time

    // Each file remembers the position of its folder in folder.dirs, which refresh() uses as an
    // index into its open descriptors. -1 means the folder is not in the list, and the file is
    // then looked up by its full path.
    QHash<QString, int> dirIndex;
    for (std::size_t i = 0; i < folder.dirs.size(); ++i)
        dirIndex.insert(QFile::decodeName(folder.dirs[i].first), static_cast<int>(i));
    // These pointers lead into folder.files, so that vector must stay as it is until the loop
    // below has moved out what it needs.
    QHash<QString, File*> previous;
    for (File& f : folder.files)
        previous.insert(f.path, &f);
    std::vector<File> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    // The count catches a removal. If one file went and another came the count is equal, but the
    // new file sets `changed` in the loop.
    bool changed = paths.size() != static_cast<qsizetype>(folder.files.size());
    const QDir root(folder.path);
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (File* old = previous.value(path)) {
            File f = std::move(*old);
            f.dir = dirIndex.value(info.path(), -1);
            if (!f.settled || stampOf(f.encodedPath) != f.stamp)
                changed |= reread(f, now, pathVariable);
            files.push_back(std::move(f));
            continue;
        }
        File f;
        f.path = path;
        f.encodedPath = QFile::encodeName(path);
        f.dir = dirIndex.value(info.path(), -1);
        f.name = QFile::encodeName(info.fileName());
        // The ID is the path below the folder with slashes turned into dashes: vendor/foo.desktop
        // becomes vendor-foo.
        f.id = root.relativeFilePath(path);
        f.id.chop(8);  // ".desktop"
        f.id.replace(u'/', u'-');
        // The result does not matter here, since a new file counts as a change in any case.
        reread(f, now, pathVariable);
        files.push_back(std::move(f));
        changed = true;
    }
    folder.files = std::move(files);
    return changed;
}

// Brings the index up to date in up to three passes: stamps are compared, entries that waited for
// answers are read again, and the tables are rebuilt. Returns whether anything changed.
bool DesktopEntryIndex::refresh()
{
    const QString pathVariable = qEnvironmentVariable("PATH");
    const qint64 now = realTimeNow();
    bool changed = false;
    for (Folder& folder : scanned_) {
        // Each file is looked up by name in its open folder, which spares
        // resolving the whole path for every file.
        std::vector<int> dirFDs;
        // Runs parallel to folder.dirs, so a folder that fails to open still takes its place, as
        // -1. It is declared before the guard, so the guard closes the descriptors while the
        // vector still exists.
        dirFDs.reserve(folder.dirs.size());
        auto closeAll = qScopeGuard([&] {
            for (int fd : dirFDs)
                if (fd >= 0)
                    ::close(fd);
        });
        // Adding, removing or renaming a file changes its folder's times.
        bool dirsChanged = !folder.scanned || !folder.dirsSettled;
        // Stops at the first difference, which leaves dirFDs incomplete. That is harmless because
        // a changed folder goes to rescan(), and the loop over the files below runs only after
        // every folder was opened and compared.
        for (auto it = folder.dirs.begin(); !dirsChanged && it != folder.dirs.end(); ++it) {
            // O_PATH is enough for fstat and fstatat and needs no read permission on the folder.
            dirFDs.push_back(::open(it->first.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            dirsChanged = (dirFDs.back() >= 0 ? stampAt(dirFDs.back(), QByteArray()) : Stamp{}) != it->second;
        }
        if (dirsChanged) {
            changed |= rescan(folder, now, pathVariable);
            continue;
        }
        // Writing a file in place changes only its own times.
        for (File& f : folder.files) {
            const Stamp stamp =
                f.dir >= 0 ? stampAt(dirFDs[static_cast<std::size_t>(f.dir)], f.name) : stampOf(f.encodedPath);
            if (!f.settled || stamp != f.stamp)
                changed |= reread(f, now, pathVariable);
        }
    }
    // One child answers for every entry read, and those entries are read
    // again with the answers.
    if (answers_.hasPending()) {
        // The entries read again below need no comparison with the old ones: reread() has already
        // reported them as changed, so merge() runs after this.
        answers_.askPending();
        for (Folder& folder : scanned_)
            for (File& f : folder.files)
                if (std::exchange(f.awaitingAnswers, false))
                    f.entry = readDesktopEntry(f.path, f.id, pathVariable, answers_);
    }
    // Answers last for one refresh only; the next one starts without them.
    answers_ = PathAnswers();
    // The first refresh merges even when no entry was found, so that generation_ leaves 0. The
    // return value still tells only whether something changed.
    if (changed || generation_ == 0) {
        merge();
        ++generation_;
    }
    return changed;
}

void DesktopEntryIndex::merge()
{
    byID_.clear();
    idsByProgram_.clear();
    idByFile_.clear();
    idByStartupWMClass_.clear();
    idByLowerID_.clear();
    QSet<QString> seen;
    for (const Folder& folder : scanned_) {
        for (const File& f : folder.files) {
            if (!f.entry)
                continue;
            const DesktopEntry& e = *f.entry;
            // Recorded even for a file whose ID is already taken, so findByFile() on an overridden
            // file leads to the entry that overrides it.
            idByFile_.insert(e.path, e.id);
            if (seen.contains(e.id))
                continue;  // an earlier folder holds this ID
            // The ID is marked as seen before the hidden test, so a hidden entry in an earlier
            // folder also suppresses the entry with the same ID in later ones. A file without a
            // readable entry was skipped above and suppresses nothing.
            seen.insert(e.id);
            if (e.hidden)
                continue;
            byID_.insert(e.id, e);
        }
    }
    // Ties between entries go by ID, never by where their files lie.
    for (const DesktopEntry& e : std::as_const(byID_)) {
        for (const QString& program : e.programs) {
            QStringList& ids = idsByProgram_[program];
            if (!ids.contains(e.id))
                ids.append(e.id);
        }
        // When entries share a window class, a visible one wins over an invisible one, and then
        // the ID decides. This keeps the result independent of the order in which byID_ is walked.
        if (!e.startupWMClass.isEmpty()) {
            const auto known = idByStartupWMClass_.constFind(e.startupWMClass);
            const DesktopEntry* other = known == idByStartupWMClass_.constEnd() ? nullptr : find(*known);
            if (!other || entryPrecedes(e, *other))
                idByStartupWMClass_.insert(e.startupWMClass, e.id);
        }
        // Foo and foo share one key here, and idPrecedes() alone picks which of them keeps it.
        const QString lower = e.id.toLower();
        const auto known = idByLowerID_.constFind(lower);
        if (known == idByLowerID_.constEnd() || idPrecedes(e.id, *known))
            idByLowerID_.insert(lower, e.id);
    }
}

const DesktopEntry* DesktopEntryIndex::find(const QString& id) const
{
    const auto it = byID_.constFind(id);
    return it == byID_.constEnd() ? nullptr : &*it;
}

// Finds the entry that started a command in two steps: first among entries whose fixed arguments
// all appear in the command line, then by accepting a lone candidate without that proof.
const DesktopEntry* DesktopEntryIndex::findByCommand(const QStringList& programs, const QStringList& arguments) const
{
    std::vector<const DesktopEntry*> candidates;
    for (const QString& program : programs)
        for (const QString& id : idsByProgram_.value(program))
            if (const DesktopEntry* e = find(id); e && std::ranges::find(candidates, e) == candidates.end())
                candidates.push_back(e);
    // Order and repetition of the arguments are not compared, and an entry without fixed arguments
    // passes with any command line.
    const auto carried = [&](const DesktopEntry* e) {
        return std::ranges::all_of(e->fixedArguments, [&](const QString& a) { return arguments.contains(a); });
    };
    const DesktopEntry* best = nullptr;
    for (const DesktopEntry* e : candidates) {
        if (!carried(e))
            continue;
        if (!best || entryPrecedes(*e, *best))
            best = e;
    }
    if (best)
        return best;
    // A command line may have lost its arguments, so a single visible candidate is still accepted.
    // With two or more, nothing tells them apart and the answer is none.
    if (candidates.size() == 1 && candidates.front()->visible())
        return candidates.front();
    return nullptr;
}

const DesktopEntry* DesktopEntryIndex::findByFile(const QString& path) const
{
    // The path is cleaned to match the stored form. A hidden entry is known by its file but not in
    // byID_, so find() gives null for it.
    const auto it = idByFile_.constFind(QDir::cleanPath(path));
    return it == idByFile_.constEnd() ? nullptr : find(*it);
}

const DesktopEntry* DesktopEntryIndex::findByStartupWMClass(const QString& wmClass) const
{
    const auto it = idByStartupWMClass_.constFind(wmClass);
    return it == idByStartupWMClass_.constEnd() ? nullptr : find(*it);
}

const DesktopEntry* DesktopEntryIndex::findIgnoringCase(const QString& id) const
{
    // Gives the one entry merge() kept for this lower-case form, which need not be the one spelled
    // like `id`; find() is the exact lookup.
    const auto it = idByLowerID_.constFind(id.toLower());
    return it == idByLowerID_.constEnd() ? nullptr : find(*it);
}

}  // namespace tarnhalt
