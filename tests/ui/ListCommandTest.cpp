/*
 * Runs the built program with --list as a child process and checks the shape of its output, not
 * the figures, which vary by machine.
 */
#include "support/QtPrinters.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(ListCommand, PrintsTheApplicationsAndTheMachinesMemory)
{
    QProcess tarnhalt;
    tarnhalt.start(QStringLiteral(TARNHALT_PROGRAM), {"--list"});
    ASSERT_TRUE(tarnhalt.waitForFinished(20000));
    EXPECT_EQ(tarnhalt.exitCode(), 0);
    // Dropping empty parts keeps the final newline from making last() an empty string.
    const QStringList lines = QString::fromUtf8(tarnhalt.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().startsWith("NAME")) << lines.first().toStdString();
    bool listed = false;
    // The program's own row is the one application sure to be running.
    for (const QString& line : lines)
        listed = listed || (line.startsWith("Tarnhalt ") && line.contains("Tarnhalt does not pause itself."));
    EXPECT_TRUE(listed) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.last().startsWith("Memory: ")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(" in use, pressure "));
}
