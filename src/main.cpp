#include "base/AppIdentity.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/AppShell.h"
#include "ui/ListCommand.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyleFactory>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: tarnhalt [--background | --list | --version | --help]\n"
                      "  (none)        run in the tray\n"
                      "  --background  run in the tray; open no window when there is no tray\n"
                      "  --list        show the running applications as Tarnhalt sees them\n"
                      "  --version     show the version\n";

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tarnhalt"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tarnhalt::kVersion));
}

// The commands that print and end need no display.
bool isCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* command : {"--list", "--help", "-h", "--version"})
            if (std::strcmp(argv[i], command) == 0)
                return true;
    return false;
}

int runCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    nameTheProgram();
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    if (args.contains(QStringLiteral("--list")))
        return tarnhalt::runListCommand(out);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << kUsage;
        return 0;
    }
    out << "Tarnhalt " << tarnhalt::kVersion << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (isCommand(argc, argv))
        return runCommand(argc, argv);

    nameTheProgram();
    QGuiApplication::setDesktopFileName(tarnhalt::ownBundleID());
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    tarnhalt::ShellOptions options;
    options.services = tarnhalt::MonitorServices::from(tarnhalt::linuxPlatform());
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--background")) {
            options.background = true;
        } else {
            std::fprintf(stderr, "tarnhalt: unknown option %s\n%s", qPrintable(arg), kUsage);
            return 2;
        }
    }
    tarnhalt::AppShell shell(std::move(options));
    if (!shell.launch())
        return 0;
    return app.exec();
}
