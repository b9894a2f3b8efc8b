// tarnhalt-screenshots DIR [NAME...]: renders the program's windows from
// fixed sample data, through the real widgets, to PNG files in DIR. With
// names, only those picture sets. Runs on the offscreen platform unless
// another one is chosen.

#include "screenshots/ScreenshotRegistry.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnhalt"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: tarnhalt-screenshots DIR [NAME...]\n");
        return 2;
    }
    const QString folder = args.first();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const QStringList only = args.mid(1);
    bool ok = true;
    for (const auto& [name, render] : tarnhalt::screenshots::renderers()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(name)))
            continue;
        if (!render(folder)) {
            std::fprintf(stderr, "%s failed\n", name);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
