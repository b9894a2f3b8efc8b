#pragma once

#include <QTextStream>

namespace tarnhalt {

enum class ListFormat {
    table,  // for people: a table and a line about the machine's memory
    json,   // for scripts and status bars: the document of control/ListDocument.h
};

// `tarnhalt --list`: two sampling passes a second apart, then the listed
// applications but the command's own process, judged by the policy the
// running copy uses, with the user's protected applications from the
// settings. An application the recovery
// ledger names and that is still the stopped process it records is shown as
// frozen. The settings and the ledger are only read.
int runListCommand(QTextStream& out, ListFormat format = ListFormat::table);

}  // namespace tarnhalt
