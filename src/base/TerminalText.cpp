/*
 * Swaps control characters one for one in a copy, so the length never changes.
 */
#include "base/TerminalText.h"

namespace tarnhalt {

QString terminalText(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return safe;
}

}  // namespace tarnhalt
