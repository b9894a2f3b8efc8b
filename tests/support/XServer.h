#pragma once

#include "support/ChildProcess.h"

#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <optional>

namespace tarnhalt::test {

// A private X server for one test. It never resets: a server that resets
// when its last client leaves turns away a client that connects meanwhile.
// It listens on the abstract socket alone: a server looking for a free
// display removes the socket file of a display it then finds taken, and
// root's servers may remove anyone's. It ends with SIGTERM, which removes
// its lock file.
struct XServer {
    ChildProcess process;
    QString display;  // ":N"
};

inline std::optional<XServer> startXServer(const QString& screen = QStringLiteral("640x480x24"))
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return std::nullopt;
    // -displayfd 1: the display's number is the first line it writes.
    ChildProcess process = ChildProcess::start(
        xvfb, {"-displayfd", "1", "-screen", "0", screen, "-noreset", "-nolisten", "tcp", "-nolisten", "unix"});
    process.setEndSignal(SIGTERM);
    const QString number = process.firstLine().trimmed();
    bool isNumber = false;
    number.toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return XServer{std::move(process), ":" + number};
}

}  // namespace tarnhalt::test
