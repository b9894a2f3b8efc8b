/*
 * Works out from a program's name and arguments which script an interpreter is running. The
 * program's file name selects a table of option rules for its family, and the arguments are then
 * walked with that table until the first one that is neither an option nor an option's value. Java
 * has no table and goes through its own walk. An empty result means that no script is named, as
 * with inline code or standard input. The tables are built once and never change, so calls share
 * no other state and may come in any order.
 */
#include "platform/linux/InterpreterScripts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace tarnhalt {
namespace {

// The options of one interpreter family: which take a value (attached or as
// the next argument), which end the option letters with an attached value,
// which take only digits attached (perl's -l and -0), and which mean there is
// no script (inline code, a module, standard input).
struct InterpreterOptions {
    // Each string is a set of single letters, so "WX" stands for -W and -X. A letter found in none
    // of the sets is passed over as a plain flag, which means an option that takes a value has to
    // be entered here or its value is taken for the script.
    const char* valueLetters = "";
    const char* attachedLetters = "";
    const char* digitLetters = "";
    const char* inlineLetters = "";
    std::vector<const char*> valueOptions = {};
    std::vector<const char*> inlineOptions = {};
    bool plusOptions = false;  // shells take +o as well as -o
};

// Takes a bare file name, not a path, and returns null for a name of no known family. The result
// points to a static table, so callers must not free it.
const InterpreterOptions* optionsFor(const QString& name)
{
    static const InterpreterOptions python{
        .valueLetters = "WX", .inlineLetters = "cm", .valueOptions = {"--check-hash-based-pycs"}};
    static const InterpreterOptions perl{
        .valueLetters = "I", .attachedLetters = "MmxiCdD", .digitLetters = "l0", .inlineLetters = "eE"};
    static const InterpreterOptions ruby{.valueLetters = "IrCE",
                                         .attachedLetters = "WxKTF",
                                         .digitLetters = "0",
                                         .inlineLetters = "e",
                                         .valueOptions = {"--encoding"}};
    static const InterpreterOptions node{.valueLetters = "rC",
                                         .inlineLetters = "ep",
                                         .valueOptions = {"--require", "--import", "--loader", "--experimental-loader",
                                                          "--title", "--input-type", "--conditions"},
                                         .inlineOptions = {"--eval", "--print", "--interactive"}};
    static const InterpreterOptions shell{
        .valueLetters = "oO", .inlineLetters = "cs", .valueOptions = {"--rcfile", "--init-file"}, .plusOptions = true};
    static const InterpreterOptions gjs{
        .valueLetters = "I",
        .inlineLetters = "c",
        .valueOptions = {"--include-path", "--coverage-prefix", "--coverage-output", "--jsversion"},
        .inlineOptions = {"--command"}};
    static const InterpreterOptions generic{};
    // Debian installs gjs as a link to gjs-console, the name a running
    // process's executable shows.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:(python|pypy)[0-9.]*|(perl)[0-9.]*|(ruby)[0-9.]*|(node|nodejs)|(sh|bash|dash|zsh|ksh|mksh)|(gjs|gjs-console)|(lua|php|tclsh|wish)[0-9.]*)$)"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return nullptr;
    // The order must follow the pattern's capture groups: group 1 (python, pypy) gives
    // families[0], group 7 (lua, php, tclsh, wish) gives the generic table. A new family needs its
    // group, its place here and the loop's bound changed together.
    const InterpreterOptions* families[] = {&python, &perl, &ruby, &node, &shell, &gjs, &generic};
    for (int i = 1; i <= 7; ++i)
        if (m.hasCaptured(i))
            return families[i - 1];
    return nullptr;
}

bool among(QStringView a, const std::vector<const char*>& names)
{
    for (const char* n : names)
        if (a == QLatin1String(n))
            return true;
    return false;
}

// Returns the jar, the module or the main class, whichever is named first. For `-cp lib.jar Main`
// the class path is skipped and the result is Main.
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
        // If the option is the last argument, value() gives an empty string rather than reading
        // past the end.
        if (a == QLatin1String("-jar") || a == QLatin1String("-m") || a == QLatin1String("--module"))
            return args.value(i + 1);
        if (among(a, valueOptions))
            ++i;
        else if (!a.startsWith(u'-'))
            return a;  // the main class
    }
    return {};
}

}  // namespace

// True does not promise a script: of the launchers listed here, scriptArgument() handles only java
// and returns an empty string for the others.
bool isInterpreter(const QString& program)
{
    // Besides the interpreters whose options are known: programs that run
    // another program or script named in their arguments.
    static const QSet<QString> launchers{"csh",        "tcsh",     "fish", "env",     "java",
                                         "mono",       "dotnet",   "wine", "flatpak", "snap",
                                         "gtk-launch", "xdg-open", "sudo", "pkexec",  "electron"};
    const QString name = QFileInfo(program).fileName();
    return optionsFor(name) || launchers.contains(name);
}

// The arguments must not include argv[0], which would itself be returned as the script.
QString scriptArgument(const QString& interpreter, const QStringList& arguments)
{
    const QString name = QFileInfo(interpreter).fileName();
    if (name == QLatin1String("java"))
        return javaScript(arguments);
    const InterpreterOptions* options = optionsFor(name);
    if (!options)
        return {};
    const QLatin1String valueLetters(options->valueLetters), attachedLetters(options->attachedLetters),
        digitLetters(options->digitLetters), inlineLetters(options->inlineLetters);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
            return arguments.value(i + 1);
        if (a == QLatin1String("-"))
            return {};  // standard input
        if (a.startsWith(QLatin1String("--"))) {
            // Inline code may come attached: --eval=CODE.
            if (among(QStringView(a).left(a.indexOf(u'=')), options->inlineOptions))
                return {};
            // Compared whole, so `--title=x` does not match and the argument after it is not
            // skipped.
            if (among(a, options->valueOptions))
                ++i;
            continue;
        }
        if (a.size() < 2 || (!a.startsWith(u'-') && !(options->plusOptions && a.startsWith(u'+'))))
            return a;
        // Letters may be bundled: in `-uW ignore x.py`, u is a plain flag, W is last and takes
        // `ignore`, and x.py is returned.
        for (qsizetype k = 1; k < a.size(); ++k) {
            const QChar c = a.at(k);
            // The cast below keeps only the low byte, so U+0163 would otherwise pass for the
            // letter c.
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
            // Stops on the last digit so that the letters after it are still read: in perl's
            // `-0777ne`, the 777 is skipped, n is a plain flag and e means inline code.
            if (digitLetters.contains(letter))
                while (k + 1 < a.size() && a.at(k + 1).isDigit())
                    ++k;
        }
    }
    return {};
}

}  // namespace tarnhalt
