#include "platform/linux/DesktopEntry.h"

#include "platform/linux/DesktopExec.h"
#include "platform/linux/DesktopKeyFile.h"
#include "platform/linux/InterpreterScripts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tarnhalt {
namespace {

// A script path as an entry names it: absolute only, since a relative one
// would stand for every script of that name.
void addScriptPath(QStringList& programs, const QString& script, const PathAnswers& answers)
{
    if (!script.startsWith(u'/'))
        return;
    const QString clean = QDir::cleanPath(script);
    programs.append(clean);
    const QString canonical = answers.facts(clean).value_or(PathFacts()).canonical;
    if (!canonical.isEmpty() && canonical != clean)
        programs.append(canonical);
}

}  // namespace

bool idPrecedes(const QString& a, const QString& b)
{
    // UTF-16 order differs from code-point order above U+D7FF.
    return std::ranges::lexicographical_compare(a.toUcs4(), b.toUcs4());
}

bool DesktopEntry::shownIn(const QStringList& currentDesktops) const
{
    if (!visible())
        return false;
    // The first current desktop that either list names decides.
    for (const QString& desktop : currentDesktops) {
        if (onlyShowIn.contains(desktop))
            return true;
        if (notShowIn.contains(desktop))
            return false;
    }
    return onlyShowIn.isEmpty();
}

std::optional<DesktopEntry> readDesktopEntry(const QString& file, const QString& id, const QString& pathVariable,
                                             const PathAnswers& answers)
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
    e.onlyShowIn = kf.stringList("OnlyShowIn");
    e.notShowIn = kf.stringList("NotShowIn");
    const QStringList command = execCommand(e.exec);
    const QString program = command.isEmpty() ? QString() : programOnPath(command.first(), pathVariable, answers);
    e.fixedArguments = command.mid(1);
    if (!program.isEmpty() && isInterpreter(program)) {
        const QString script = scriptArgument(QFileInfo(program).fileName(), e.fixedArguments);
        addScriptPath(e.programs, script, answers);
        // The interpreter's own options are no part of the application's.
        e.fixedArguments = e.fixedArguments.mid(script.isEmpty() ? 0 : e.fixedArguments.indexOf(script) + 1);
    }
    for (const QString& p : {program, programOnPath(e.tryExec, pathVariable, answers)}) {
        if (p.isEmpty() || isInterpreter(p))
            continue;
        e.programs.append(p);
        const QString canonical = answers.facts(p).value_or(PathFacts()).canonical;
        if (!canonical.isEmpty() && canonical != p && !isInterpreter(canonical))
            e.programs.append(canonical);
    }
    return e;
}

}  // namespace tarnhalt
