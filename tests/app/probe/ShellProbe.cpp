// Runs Tarnhalt's shell as the program does (lock, single copy, quit
// signals, exit hook, tray), over a workspace that lists the applications
// named on the command line as PID:FOLDER, freezes each of them, prints
// "frozen N" with the number of records, and runs until something quits it.
#include "app/AppShell.h"
#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "prefs/AppSettings.h"
#include "support/FakeServices.h"
#include "support/FreezeAllListed.h"

#include <QApplication>
#include <QEventLoop>
#include <QStyleFactory>

#include <cstdio>

using namespace tarnhalt;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);

    test::StaticWorkspace workspace = test::listedWorkspace(QCoreApplication::arguments().mid(1));
    ShellOptions options = ShellOptions::from(linuxPlatform());
    options.background = true;
    options.services.workspace = &workspace;
    options.services.makeLoginService = [] { return std::make_unique<test::FakeLoginService>(); };
    AppShell shell(std::move(options));
    if (!shell.launch()) {
        std::printf("not launched\n");
        return 3;
    }
    MonitorModel& model = shell.model();
    model.settings().setAcknowledgedFreezeWarning(true);
    tarnhalt::test::freezeAllListed(model);
    return app.exec();
}
