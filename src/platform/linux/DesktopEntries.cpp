#include "platform/linux/DesktopEntries.h"

#include "platform/linux/DesktopKeyFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <glib.h>

#include <algorithm>
#include <ctime>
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

QString resolveProgram(const QString& program, const QString& pathVariable)
{
    if (program.isEmpty())
        return {};
    if (program.contains(u'/'))
        return program;
    for (const QString& dir : pathVariable.split(u':', Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(dir), program);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

QStringList shellWords(const QString& text)
{
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(text.toUtf8().constData(), &argc, &argv, &error)) {
        g_clear_error(&error);
        return {};
    }
    QStringList words;
    for (gint i = 0; i < argc; ++i)
        words.append(QString::fromUtf8(argv[i]));
    g_strfreev(argv);
    return words;
}

// Strips `env`, its options and its assignments from the front of args;
// false when nothing is left to run.
bool skipEnv(QStringList& args)
{
    int rounds = 0;
    while (!args.isEmpty() && QFileInfo(args.first()).fileName() == QLatin1String("env")) {
        if (++rounds > 8)
            return false;
        args.removeFirst();
        // GNU env's options: -u/--unset and -C/--chdir take a value, -S/--split-string
        // splits its value into more arguments, the rest take none.
        while (!args.isEmpty()) {
            const QString a = args.first();
            if (a == QLatin1String("--")) {
                args.removeFirst();
                break;
            }
            if (a == QLatin1String("-")) {
                args.removeFirst();
                continue;
            }
            if (a.startsWith(QLatin1String("--"))) {
                args.removeFirst();
                const qsizetype eq = a.indexOf(u'=');
                const QString name = a.left(eq);
                const bool takesValue = name == QLatin1String("--unset") || name == QLatin1String("--chdir") ||
                                        name == QLatin1String("--split-string");
                if (!takesValue)
                    continue;
                if (eq < 0 && args.isEmpty())
                    return false;
                const QString value = eq >= 0 ? a.mid(eq + 1) : args.takeFirst();
                if (name == QLatin1String("--split-string"))
                    args = shellWords(value) + args;
                continue;
            }
            if (!a.startsWith(u'-'))
                break;
            args.removeFirst();
            for (qsizetype i = 1; i < a.size(); ++i) {
                const QChar c = a.at(i);
                if (c != u'u' && c != u'C' && c != u'S')
                    continue;  // -i, -0, -v and the like
                QString value = a.mid(i + 1);
                if (value.isEmpty()) {
                    if (args.isEmpty())
                        return false;
                    value = args.takeFirst();
                }
                if (c == u'S')
                    args = shellWords(value) + args;
                break;
            }
        }
        while (!args.isEmpty() && args.first().contains(u'='))
            args.removeFirst();
    }
    return !args.isEmpty();
}

// The options of one interpreter family: which take a value (attached or as
// the next argument), which end the option letters with an attached value,
// and which mean there is no script (inline code, a module, standard input).
struct InterpreterOptions {
    const char* valueLetters = "";
    const char* attachedLetters = "";
    const char* inlineLetters = "";
    std::vector<const char*> valueOptions = {};
    std::vector<const char*> inlineOptions = {};
    bool plusOptions = false;  // shells take +o as well as -o
};

const InterpreterOptions* optionsFor(const QString& name)
{
    static const InterpreterOptions python{"WX", "", "cm", {"--check-hash-based-pycs"}, {}};
    static const InterpreterOptions perl{"I", "MmxilCdD0", "eE", {}, {}};
    static const InterpreterOptions ruby{"IrCE", "WxKTF0", "e", {"--encoding"}, {}};
    static const InterpreterOptions node{
        "rC",
        "",
        "ep",
        {"--require", "--import", "--loader", "--experimental-loader", "--title", "--input-type", "--conditions"},
        {"--eval", "--print", "--interactive"}};
    static const InterpreterOptions shell{"oO", "", "cs", {"--rcfile", "--init-file"}, {}, true};
    static const InterpreterOptions gjs{
        "I", "", "c", {"--include-path", "--coverage-prefix", "--coverage-output", "--jsversion"}, {"--command"}};
    static const InterpreterOptions generic{};
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:(python|pypy)[0-9.]*|(perl)[0-9.]*|(ruby)[0-9.]*|(node|nodejs)|(sh|bash|dash|zsh|ksh|mksh)|(gjs)|(lua|php|tclsh|wish)[0-9.]*)$)"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return nullptr;
    const InterpreterOptions* families[] = {&python, &perl, &ruby, &node, &shell, &gjs, &generic};
    for (int i = 1; i <= 7; ++i)
        if (m.hasCaptured(i))
            return families[i - 1];
    return nullptr;
}

bool among(const QString& a, const std::vector<const char*>& names)
{
    for (const char* n : names)
        if (a == QLatin1String(n))
            return true;
    return false;
}

QString javaScript(const QStringList& args)
{
    static const std::vector<const char*> valueOptions{"-cp",
                                                       "-classpath",
                                                       "--class-path",
                                                       "-p",
                                                       "--module-path",
                                                       "--add-modules",
                                                       "--upgrade-module-path",
                                                       "--limit-modules",
                                                       "--source",
                                                       "--add-opens",
                                                       "--add-exports",
                                                       "--add-reads",
                                                       "--enable-native-access"};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-jar") || a == QLatin1String("-m") || a == QLatin1String("--module"))
            return args.value(i + 1);
        if (among(a, valueOptions))
            ++i;
        else if (!a.startsWith(u'-'))
            return a;  // the main class
    }
    return {};
}

// A script path as an entry names it: absolute only, since a relative one
// would stand for every script of that name.
void addScriptPath(QStringList& programs, const QString& script)
{
    if (!script.startsWith(u'/'))
        return;
    const QString clean = QDir::cleanPath(script);
    programs.append(clean);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != clean)
        programs.append(canonical);
}

std::optional<DesktopEntry> readEntry(const QString& file, const QString& id, const QString& pathVariable)
{
    DesktopKeyFile kf;
    if (!kf.load(file))
        return std::nullopt;
    DesktopEntry e;
    e.id = id;
    e.path = file;
    e.hidden = kf.boolean("Hidden").value_or(false);
    const QString type = kf.string("Type").value_or(QString());
    e.name = kf.localeString("Name").value_or(QString());
    if (type != QLatin1String("Application") || e.name.isEmpty()) {
        // Not an application, or malformed: it still shadows the ID below.
        e.hidden = true;
        return e;
    }
    e.icon = kf.string("Icon").value_or(QString());
    e.exec = kf.string("Exec").value_or(QString());
    e.tryExec = kf.string("TryExec").value_or(QString());
    e.startupWMClass = kf.string("StartupWMClass").value_or(QString());
    e.noDisplay = kf.boolean("NoDisplay").value_or(false);
    const QStringList command = execCommand(e.exec);
    const QString program = command.isEmpty() ? QString() : resolveProgram(command.first(), pathVariable);
    if (!program.isEmpty() && isInterpreter(program))
        addScriptPath(e.programs, scriptArgument(QFileInfo(program).fileName(), command.mid(1)));
    for (const QString& p : {program, resolveProgram(e.tryExec, pathVariable)}) {
        if (p.isEmpty() || isInterpreter(p))
            continue;
        e.programs.append(p);
        const QString canonical = QFileInfo(p).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != p && !isInterpreter(canonical))
            e.programs.append(canonical);
    }
    return e;
}

}  // namespace

QStringList execArguments(const QString& exec)
{
    static const QRegularExpression fieldCode(QStringLiteral("^%[fFuUdDnNickvm]$"));
    QStringList args;
    for (QString arg : shellWords(exec)) {
        if (fieldCode.match(arg).hasMatch())
            continue;
        args.append(arg.replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    return args;
}

QStringList execCommand(const QString& exec)
{
    QStringList args = execArguments(exec);
    return skipEnv(args) ? args : QStringList();
}

QString execProgram(const QString& exec, const QString& pathVariable)
{
    const QStringList command = execCommand(exec);
    return command.isEmpty() ? QString() : resolveProgram(command.first(), pathVariable);
}

bool isInterpreter(const QString& program)
{
    static const QSet<QString> names{"sh",         "bash",     "dash",   "zsh",    "ksh",     "mksh",    "csh",
                                     "tcsh",       "fish",     "env",    "python", "python2", "python3", "perl",
                                     "ruby",       "node",     "nodejs", "java",   "lua",     "php",     "tclsh",
                                     "wish",       "gjs",      "mono",   "dotnet", "wine",    "flatpak", "snap",
                                     "gtk-launch", "xdg-open", "sudo",   "pkexec", "electron"};
    static const QRegularExpression versioned(QStringLiteral(R"(^(python|lua|perl|ruby|php|tclsh|wish)[0-9.]+$)"));
    const QString name = QFileInfo(program).fileName();
    return names.contains(name) || versioned.match(name).hasMatch();
}

QString scriptArgument(const QString& interpreter, const QStringList& arguments)
{
    const QString name = QFileInfo(interpreter).fileName();
    if (name == QLatin1String("java"))
        return javaScript(arguments);
    const InterpreterOptions* options = optionsFor(name);
    if (!options)
        return {};
    const QLatin1String valueLetters(options->valueLetters), attachedLetters(options->attachedLetters),
        inlineLetters(options->inlineLetters);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
            return arguments.value(i + 1);
        if (a == QLatin1String("-"))
            return {};  // standard input
        if (a.startsWith(QLatin1String("--"))) {
            if (among(a, options->inlineOptions))
                return {};
            if (among(a, options->valueOptions))
                ++i;
            continue;
        }
        if (a.size() < 2 || (!a.startsWith(u'-') && !(options->plusOptions && a.startsWith(u'+'))))
            return a;
        for (qsizetype k = 1; k < a.size(); ++k) {
            const QChar c = a.at(k);
            if (c.unicode() > 127)
                break;
            const char letter = static_cast<char>(c.unicode());
            if (inlineLetters.contains(letter))
                return {};
            if (valueLetters.contains(letter)) {
                if (k + 1 == a.size())
                    ++i;  // the value is the next argument
                break;
            }
            if (attachedLetters.contains(letter))
                break;
        }
    }
    return {};
}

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
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

DesktopEntryIndex::DesktopEntryIndex() : DesktopEntryIndex(standardFolders()) {}

DesktopEntryIndex::DesktopEntryIndex(const QStringList& applicationFolders) : folders_(applicationFolders)
{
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

bool DesktopEntryIndex::isSettled(const Stamp& stamp, qint64 now)
{
    // The change time, unlike the modification time, cannot be set at will:
    // any write moves it to the current coarse time. One far from now came
    // from a clock step, and the next write will move it anyway.
    return stamp.changed < now - kTimestampGrain || stamp.changed > now + kTimestampGrain;
}

bool DesktopEntryIndex::reread(File& file, qint64 now, const QString& pathVariable)
{
    // The stamp is taken before reading: a write in between is seen next time.
    file.stamp = stampOf(file.encodedPath);
    file.settled = isSettled(file.stamp, now);
    auto entry = readEntry(file.path, file.id, pathVariable);
    if (entry == file.entry)
        return false;
    file.entry = std::move(entry);
    return true;
}

bool DesktopEntryIndex::rescan(Folder& folder, qint64 now, const QString& pathVariable)
{
    folder.scanned = true;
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
    paths.sort();  // so that the first entry running a program is the same each time

    QHash<QString, int> dirIndex;
    for (std::size_t i = 0; i < folder.dirs.size(); ++i)
        dirIndex.insert(QFile::decodeName(folder.dirs[i].first), static_cast<int>(i));
    QHash<QString, File*> previous;
    for (File& f : folder.files)
        previous.insert(f.path, &f);
    std::vector<File> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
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
        f.id = root.relativeFilePath(path);
        f.id.chop(8);  // ".desktop"
        f.id.replace(u'/', u'-');
        reread(f, now, pathVariable);
        files.push_back(std::move(f));
        changed = true;
    }
    folder.files = std::move(files);
    return changed;
}

bool DesktopEntryIndex::refresh()
{
    const QString pathVariable = qEnvironmentVariable("PATH");
    const qint64 now = realTimeNow();
    bool changed = false;
    for (Folder& folder : scanned_) {
        // Each file is looked up by name in its open folder, which spares
        // resolving the whole path for every file.
        std::vector<int> dirFDs;
        dirFDs.reserve(folder.dirs.size());
        auto closeAll = qScopeGuard([&] {
            for (int fd : dirFDs)
                if (fd >= 0)
                    ::close(fd);
        });
        // Adding, removing or renaming a file changes its folder's times.
        bool dirsChanged = !folder.scanned || !folder.dirsSettled;
        for (auto it = folder.dirs.begin(); !dirsChanged && it != folder.dirs.end(); ++it) {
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
    if (changed || generation_ == 0) {
        merge();
        ++generation_;
    }
    return changed;
}

void DesktopEntryIndex::merge()
{
    byID_.clear();
    idByProgram_.clear();
    idByFile_.clear();
    idByStartupWMClass_.clear();
    idByLowerID_.clear();
    QSet<QString> seen;
    for (const Folder& folder : scanned_) {
        for (const File& f : folder.files) {
            if (!f.entry)
                continue;
            const DesktopEntry& e = *f.entry;
            idByFile_.insert(e.path, e.id);
            if (seen.contains(e.id))
                continue;  // an earlier folder holds this ID
            seen.insert(e.id);
            if (e.hidden)
                continue;
            byID_.insert(e.id, e);
        }
    }
    // Programs and window classes map to the first entry in folder order
    // that names them.
    for (const Folder& folder : scanned_) {
        for (const File& f : folder.files) {
            if (!f.entry)
                continue;
            const DesktopEntry& e = *f.entry;
            const auto it = byID_.constFind(e.id);
            if (it == byID_.constEnd() || it->path != e.path)
                continue;
            for (const QString& program : e.programs)
                if (!idByProgram_.contains(program))
                    idByProgram_.insert(program, e.id);
            if (!e.startupWMClass.isEmpty() && !idByStartupWMClass_.contains(e.startupWMClass))
                idByStartupWMClass_.insert(e.startupWMClass, e.id);
            const QString lower = e.id.toLower();
            if (!idByLowerID_.contains(lower))
                idByLowerID_.insert(lower, e.id);
        }
    }
}

const DesktopEntry* DesktopEntryIndex::find(const QString& id) const
{
    const auto it = byID_.constFind(id);
    return it == byID_.constEnd() ? nullptr : &*it;
}

const DesktopEntry* DesktopEntryIndex::findByProgram(const QString& path) const
{
    const auto it = idByProgram_.constFind(path);
    return it == idByProgram_.constEnd() ? nullptr : find(*it);
}

const DesktopEntry* DesktopEntryIndex::findByFile(const QString& path) const
{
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
    const auto it = idByLowerID_.constFind(id.toLower());
    return it == idByLowerID_.constEnd() ? nullptr : find(*it);
}

}  // namespace tarnhalt
