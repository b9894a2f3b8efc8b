#pragma once

#include <QTextStream>

namespace tarnhalt {

// `tarnhalt --list`: two sampling passes a second apart, then a table of the
// listed applications and a line about the machine's memory.
int runListCommand(QTextStream& out);

}  // namespace tarnhalt
