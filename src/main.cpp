#include "base/AppIdentity.h"
#include "ui/ListCommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnhalt"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tarnhalt::kVersion));
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    if (args.contains(QStringLiteral("--list")))
        return tarnhalt::runListCommand(out);
    if (args.contains(QStringLiteral("--help"))) {
        out << "Usage: tarnhalt [--list | --version]\n"
               "  --list     show the running applications as Tarnhalt sees them\n";
        return 0;
    }
    out << "Tarnhalt " << tarnhalt::kVersion << '\n';
    return 0;
}
