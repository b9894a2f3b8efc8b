/*
 * Parses the text of an Exec line into words, then reduces them to the command it runs and the
 * file that command names. Each step builds on the last: execArguments() splits and unescapes,
 * execCommand() strips a leading env from that, and execProgram() looks up the first word left
 * through programOnPath(). Text that cannot be parsed becomes an empty list at the first step and
 * stays empty through the others.
 */
#include "platform/linux/DesktopExec.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <glib.h>

namespace tarnhalt {
namespace {

// GLib applies the shell's quoting but expands nothing. Text without a single word is an error to
// it, like an unclosed quote, and both give an empty list.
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
        // Nested env commands are followed eight deep; a ninth counts as nothing to run.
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
                // Without "=", eq is -1 and left(-1) is the whole word, so "--unset" and
                // "--unset=FOO" both give the name "--unset".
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
            // Short options may share a word, and the first that takes a value ends it: "-iuFOO"
            // skips i, then u takes "FOO", while "-iu" takes the next word.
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
                // The split words go back in front, to be read as env's own: -S "A=1 prog -x"
                // leaves "prog" and "-x" once the assignment is dropped.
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

}  // namespace

QStringList execArguments(const QString& exec)
{
    static const QRegularExpression fieldCode(QStringLiteral("^%[fFuUdDnNickvm]$"));
    QStringList args;
    for (QString arg : shellWords(exec)) {
        // Matched before "%%" is replaced, so "%%f" is kept and becomes a literal "%f".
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
    if (command.isEmpty())
        return {};
    // These answers start out empty, so the first lookup of a bare name only collects questions;
    // the second reads what was answered.
    PathAnswers answers;
    QString program = programOnPath(command.first(), pathVariable, answers);
    if (answers.hasPending()) {
        answers.askPending();
        program = programOnPath(command.first(), pathVariable, answers);
    }
    return program;
}

QString programOnPath(const QString& program, const QString& pathVariable, const PathAnswers& answers)
{
    if (program.isEmpty())
        return {};
    if (program.contains(u'/'))
        return program;
    // Every folder up to the first that holds the program is asked about at once.
    bool waiting = false;
    for (const QString& dir : pathVariable.split(u':', Qt::SkipEmptyParts)) {
        const QString candidate = QFileInfo(QDir(dir), program).filePath();
        const auto facts = answers.facts(candidate);
        // An unanswered folder may still hold the program and would take precedence. With "/a:/b",
        // a hit in /b is returned only once /a is known not to have it.
        if (!facts)
            waiting = true;
        else if (facts->executableFile)
            return waiting ? QString() : candidate;
    }
    return {};
}

}  // namespace tarnhalt
