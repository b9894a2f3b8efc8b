#include "platform/linux/DesktopEntries.h"

#include "platform/linux/DesktopKeyFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <glib.h>

#include <sys/stat.h>

namespace tarnhalt {
namespace {

qint64 changeTime(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Every folder at or below `root`, with its change time: adding, removing
// or renaming an entry changes its folder's time.
QList<QPair<QString, qint64>> folderSignature(const QString& root)
{
    QList<QPair<QString, qint64>> signature{{root, changeTime(root)}};
    if (signature.first().second < 0)
        return signature;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        signature.append({dir, changeTime(dir)});
    }
    return signature;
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
    for (const QString& program : {execProgram(e.exec, pathVariable), resolveProgram(e.tryExec, pathVariable)}) {
        if (program.isEmpty() || isInterpreter(program))
            continue;
        e.programs.append(program);
        const QString canonical = QFileInfo(program).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != program && !isInterpreter(canonical))
            e.programs.append(canonical);
    }
    return e;
}

}  // namespace

QStringList execArguments(const QString& exec)
{
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(exec.toUtf8().constData(), &argc, &argv, &error)) {
        g_clear_error(&error);
        return {};
    }
    static const QRegularExpression fieldCode(QStringLiteral("^%[fFuUdDnNickvm]$"));
    QStringList args;
    for (gint i = 0; i < argc; ++i) {
        QString arg = QString::fromUtf8(argv[i]);
        if (fieldCode.match(arg).hasMatch())
            continue;
        args.append(arg.replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    g_strfreev(argv);
    return args;
}

QString execProgram(const QString& exec, const QString& pathVariable)
{
    QStringList args = execArguments(exec);
    if (!args.isEmpty() && QFileInfo(args.first()).fileName() == QLatin1String("env")) {
        args.removeFirst();
        while (!args.isEmpty() && (args.first().contains(u'=') || args.first().startsWith(u'-')))
            args.removeFirst();
    }
    return args.isEmpty() ? QString() : resolveProgram(args.first(), pathVariable);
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
        scanned_.push_back(Folder{f, {}, {}});
}

bool DesktopEntryIndex::refresh()
{
    const QString pathVariable = qEnvironmentVariable("PATH");
    bool changed = false;
    for (Folder& folder : scanned_) {
        auto signature = folderSignature(folder.path);
        if (signature == folder.signature && generation_ > 0)
            continue;
        folder.signature = std::move(signature);
        folder.entries.clear();
        const QDir root(folder.path);
        QDirIterator it(folder.path, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QString id = root.relativeFilePath(file);
            id.chop(8);  // ".desktop"
            id.replace(u'/', u'-');
            if (auto entry = readEntry(file, id, pathVariable))
                folder.entries.push_back(std::move(*entry));
        }
        changed = true;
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
    QSet<QString> seen;
    for (const Folder& folder : scanned_) {
        for (const DesktopEntry& e : folder.entries) {
            idByFile_.insert(e.path, e.id);
            if (seen.contains(e.id))
                continue;  // an earlier folder holds this ID
            seen.insert(e.id);
            if (e.hidden)
                continue;
            byID_.insert(e.id, e);
        }
    }
    // Programs map to the first entry in folder order that runs them.
    for (const Folder& folder : scanned_)
        for (const DesktopEntry& e : folder.entries)
            if (byID_.contains(e.id) && byID_.value(e.id).path == e.path)
                for (const QString& program : e.programs)
                    if (!idByProgram_.contains(program))
                        idByProgram_.insert(program, e.id);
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

}  // namespace tarnhalt
