#pragma once

#include <QString>

namespace tarnhalt {

// The text with every control character (C0, DEL and C1, newlines and tabs
// among them) replaced by U+FFFD: names come from files any program may
// write, and a terminal obeys escape sequences and breaks lines.
QString terminalText(const QString& text);

}  // namespace tarnhalt
