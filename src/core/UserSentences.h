#pragma once

#include "freeze/ProcessSignals.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnhalt::sentences {

// Every sentence the monitor model shows the user, so that wording changes
// in one place. Most begin with the application's display name.

// A freeze is refused because the ledger cannot be written.
QString pausingOff();
// The lock file could not be used at launch.
QString recordsCannotBeStored();
// The application's main process could not be verified.
QString notVerified(const QString& name);
// Why stopping one process of the application failed.
QString freezeFailure(const ProcessSignals::Failure& failure, const QString& name);
// The application has more processes than a freeze may stop.
QString tooManyProcesses(const QString& name);
// The application started processes faster than a freeze could stop them.
QString keptStartingProcesses(const QString& name);
// The processes were stopped, but the ledger could not be written.
QString notLeftPaused(const QString& name);
// A process of the application could not be continued.
QString notResumed(const QString& name);
// Rewriting the ledger failed.
QString recordsNotSaved();
// The ledger could not be read at launch.
QString ledgerUnreadable();
// A change of the settings could not be written.
QString settingsNotSaved();
// Launch recovery continued the processes but could not rewrite the ledger.
QString recoveredButNotSaved();
// Launch recovery continued the applications with these names; nothing
// when there are none.
std::optional<QString> recovered(const QStringList& names);
// A program of another user holds the bus name `name` on the session bus.
QString busNameHeldByOtherUser(const QString& name);

}  // namespace tarnhalt::sentences
