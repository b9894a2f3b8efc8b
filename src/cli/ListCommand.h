#pragma once

#include "core/MonitorServices.h"
#include "prefs/KeyValueStore.h"

#include <QTextStream>

namespace tarnhalt {

enum class ListFormat {
    table,  // for people: a table and a line about the machine's memory
    json,   // for scripts and status bars: the document of control/ListDocument.h
};

// `tarnhalt --list`: two of the running copy's sampling passes a second
// apart over `services`, then the listed applications but the command's own
// process, judged by the policy the running copy uses, with the user's
// protected applications from `settings`. An application the recovery
// ledger names and that is still the stopped process it records is shown as
// frozen, as the running copy matches its records. The settings and the
// ledger are only read.
int runListCommand(QTextStream& out, ListFormat format, KeyValueStore& settings, const MonitorServices& services);

}  // namespace tarnhalt
