/*
 * Parses the command line before a Qt application object exists, because the kind of request
 * decides which one is needed. A usage error is reported and ends the process, a printing command
 * runs under a plain QCoreApplication, and a tray request gets a QApplication and an AppShell and
 * stays in the event loop.
 */
#include "app/AppShell.h"
#include "base/AppIdentity.h"
#include "cli/CommandLine.h"
#include "cli/ListCommand.h"
#include "control/ControlClient.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyleFactory>
#include <QTextStream>

#include <optional>

using tarnhalt::CommandLine;
using tarnhalt::CommandRequest;

namespace {

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tarnhalt"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tarnhalt::kVersion));
}

// The commands that print and end: no display, no lock, no window of the
// running copy.
int runCommand(int argc, char** argv, CommandLine& commandLine, const CommandRequest& request)
{
    QCoreApplication app(argc, argv);
    nameTheProgram();
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (request.kind) {
    case CommandRequest::Kind::help: out << commandLine.helpText(); return 0;
    case CommandRequest::Kind::version: out << "Tarnhalt " << tarnhalt::kVersion << '\n'; return 0;
    case CommandRequest::Kind::list: {
        const tarnhalt::LinuxPlatform& platform = tarnhalt::linuxPlatform();
        return tarnhalt::runListCommand(out, request.format, *platform.makeSettingsStore(),
                                        tarnhalt::MonitorServices::from(platform));
    }
    case CommandRequest::Kind::control: return tarnhalt::runControlCommand(request.command, request.id, out, err);
    // main() keeps tray requests out of this function, so the case only leads to the plain return
    // below.
    case CommandRequest::Kind::tray: break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // QCoreApplication::arguments() cannot be used yet, as it needs an application object, so argv
    // is decoded by hand, program name included.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine commandLine;
    const std::optional<CommandRequest> request = commandLine.parse(arguments);
    if (!request) {
        QTextStream err(stderr);
        return tarnhalt::reportUsageError(commandLine.error(), err);
    }
    if (request->kind != CommandRequest::Kind::tray)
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
    // A launch() that returns false ends the process with status 0 before the event loop starts,
    // so the caller of the program sees a normal end.
    if (!shell.launch())
        return 0;
    return app.exec();
}
