#include "app/AppShell.h"
#include "base/AppIdentity.h"
#include "cli/ListCommand.h"
#include "control/ControlClient.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStyleFactory>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// A mistake on the command line; 1 is left for a refused command.
constexpr int kUsageError = 2;

// What the command line asks for.
struct Request {
    enum class Kind { tray, help, version, list, control };
    Kind kind = Kind::tray;
    bool background = false;
    tarnhalt::ListFormat format = tarnhalt::ListFormat::table;
    tarnhalt::ControlCommand command = tarnhalt::ControlCommand::freeze;
    QString id;
};

// Every option, parsed once from the raw arguments, before any application
// object exists: whether a display is needed depends on the result.
class CommandLine {
public:
    CommandLine()
    {
        parser_.setApplicationDescription(
            QStringLiteral("Tarnhalt lists the applications you run with their memory and CPU, and\n"
                           "freezes the ones you choose. Without options it runs in the tray.\n"
                           "An ID is a bundle ID (the desktop file ID) or the main pid of a listed\n"
                           "application."));
        // "-platform" reads as one option, as Qt's own options are written.
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (QCommandLineOption* option :
             {&help_, &version_, &background_, &list_, &json_, &freeze_, &resume_, &resumeAll_, &toggle_})
            parser_.addOption(*option);
        // The options QGuiApplication and QApplication take for themselves
        // (a session manager restarts a program with -session, for one): known
        // here so that they are no mistake, and left to Qt.
        for (const char* name :
             {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
              "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "qmljsdebugger"})
            addQtOption(name, true);
        for (const char* name : {"reverse", "widgetcount"})
            addQtOption(name, false);
    }

    // The request, or the mistake to report.
    std::optional<Request> parse(const QStringList& arguments)
    {
        if (!parser_.parse(arguments)) {
            error_ = parser_.errorText();
            return std::nullopt;
        }
        if (!parser_.positionalArguments().isEmpty()) {
            error_ = QStringLiteral("Unexpected argument '%1'.").arg(parser_.positionalArguments().first());
            return std::nullopt;
        }
        Request r;
        if (parser_.isSet(help_)) {
            r.kind = Request::Kind::help;
            return r;
        }
        if (parser_.isSet(version_)) {
            r.kind = Request::Kind::version;
            return r;
        }
        int modes = 0;
        for (const QCommandLineOption* option : {&background_, &list_, &freeze_, &resume_, &resumeAll_, &toggle_})
            modes += parser_.isSet(*option) ? 1 : 0;
        if (modes > 1) {
            error_ =
                QStringLiteral("Give only one of --background, --list, --freeze, --resume, --resume-all and --toggle.");
            return std::nullopt;
        }
        if (parser_.isSet(json_) && !parser_.isSet(list_)) {
            error_ = QStringLiteral("The option --json goes with --list.");
            return std::nullopt;
        }
        r.background = parser_.isSet(background_);
        if (parser_.isSet(list_)) {
            r.kind = Request::Kind::list;
            r.format = parser_.isSet(json_) ? tarnhalt::ListFormat::json : tarnhalt::ListFormat::table;
        }
        const std::pair<const QCommandLineOption*, tarnhalt::ControlCommand> commands[] = {
            {&freeze_, tarnhalt::ControlCommand::freeze},
            {&resume_, tarnhalt::ControlCommand::resume},
            {&resumeAll_, tarnhalt::ControlCommand::resumeAll},
            {&toggle_, tarnhalt::ControlCommand::toggle},
        };
        for (const auto& [option, command] : commands) {
            if (!parser_.isSet(*option))
                continue;
            r.kind = Request::Kind::control;
            r.command = command;
            if (option->valueName().isEmpty())
                continue;
            r.id = parser_.value(*option);
            if (r.id.trimmed().isEmpty()) {
                error_ = QStringLiteral("The ID after --%1 is empty: give a bundle ID or a pid, as tarnhalt --list "
                                        "shows them.")
                             .arg(option->names().constFirst());
                return std::nullopt;
            }
        }
        return r;
    }

    const QString& error() const { return error_; }
    QString helpText() const { return parser_.helpText(); }

private:
    void addQtOption(const char* name, bool takesValue)
    {
        QCommandLineOption option(QString::fromLatin1(name));
        if (takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }

    QCommandLineParser parser_;
    QString error_;
    QCommandLineOption help_{QStringList{"h", "help"}, QStringLiteral("Show this help.")};
    QCommandLineOption version_{QStringList{"v", "version"}, QStringLiteral("Show the version.")};
    QCommandLineOption background_{"background",
                                   QStringLiteral("Run in the tray; open no window when there is no tray.")};
    QCommandLineOption list_{"list", QStringLiteral("Show the running applications as Tarnhalt sees them.")};
    QCommandLineOption json_{"json", QStringLiteral("With --list: print one JSON document instead of a table.")};
    QCommandLineOption freeze_{"freeze", QStringLiteral("Freeze an application in the running copy of Tarnhalt."),
                               QStringLiteral("ID")};
    QCommandLineOption resume_{"resume", QStringLiteral("Resume an application the running copy froze."),
                               QStringLiteral("ID")};
    QCommandLineOption resumeAll_{"resume-all", QStringLiteral("Resume every application the running copy froze.")};
    QCommandLineOption toggle_{"toggle", QStringLiteral("Freeze an application when it runs, resume it when frozen."),
                               QStringLiteral("ID")};
};

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tarnhalt"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tarnhalt::kVersion));
}

int usageError(const QString& error)
{
    std::fprintf(stderr, "tarnhalt: %s\nTry 'tarnhalt --help' for the options.\n", qPrintable(error));
    return kUsageError;
}

// The commands that print and end: no display, no lock, no window of the
// running copy.
int runCommand(int argc, char** argv, CommandLine& commandLine, const Request& request)
{
    QCoreApplication app(argc, argv);
    nameTheProgram();
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (request.kind) {
    case Request::Kind::help: out << commandLine.helpText(); return 0;
    case Request::Kind::version: out << "Tarnhalt " << tarnhalt::kVersion << '\n'; return 0;
    case Request::Kind::list: {
        const tarnhalt::LinuxPlatform& platform = tarnhalt::linuxPlatform();
        return tarnhalt::runListCommand(out, request.format, *platform.makeSettingsStore(),
                                        tarnhalt::MonitorServices::from(platform));
    }
    case Request::Kind::control: return tarnhalt::runControlCommand(request.command, request.id, out, err);
    case Request::Kind::tray: break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine commandLine;
    const std::optional<Request> request = commandLine.parse(arguments);
    if (!request)
        return usageError(commandLine.error());
    if (request->kind != Request::Kind::tray)
        return runCommand(argc, argv, commandLine, *request);

    nameTheProgram();
    QGuiApplication::setDesktopFileName(tarnhalt::ownBundleID());
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    tarnhalt::ShellOptions options = tarnhalt::ShellOptions::from(tarnhalt::linuxPlatform());
    options.background = request->background;
    tarnhalt::AppShell shell(std::move(options));
    if (!shell.launch())
        return 0;
    return app.exec();
}
