/*
 * Checks which characters terminalText replaces. Each control character becomes one U+FFFD, so a
 * carriage return followed by a tab gives two of them, while accented letters, the dash and
 * Japanese text pass unchanged.
 */
#include "base/TerminalText.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

TEST(TerminalText, ControlCharactersAreReplacedAndTheRestKept)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"Editor", "Editor"},
        {"Übersetzer – Entwurf 日本", "Übersetzer – Entwurf 日本"},
        {"\x1b[2J\x1b]0;title\x07", "\uFFFD[2J\uFFFD]0;title\uFFFD"},
        {"two\nlines\r\tand tab", "two\uFFFDlines\uFFFD\uFFFDand tab"},
        {QString(QChar(0x7f)) + QChar(0x9b) + "31m", "\uFFFD\uFFFD31m"},  // DEL and the one-byte CSI
        {QString(QChar(0)), "\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalText(c.text), c.shown) << c.text.toStdString();
}
