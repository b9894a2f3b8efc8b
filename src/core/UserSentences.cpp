/*
 * Builds the texts from fixed English literals and the names passed in, without keeping any state.
 * Most functions return or join text directly; freezeFailure() chooses by the kind of failure and
 * recovered() by the number of names. Names are inserted as given, so the caller supplies the form
 * the user is to read.
 */
#include "core/UserSentences.h"

#include <cerrno>

namespace tarnhalt::sentences {

QString pausingOff()
{
    return QStringLiteral("Pausing is off because Tarnhalt cannot save its recovery records.");
}

QString recordsCannotBeStored()
{
    return QStringLiteral("Pausing is off because Tarnhalt cannot store recovery records.");
}

QString notVerified(const QString& name)
{
    return name + QStringLiteral(" could not be verified, so it was not paused.");
}

QString freezeFailure(const ProcessSignals::Failure& failure, const QString& name)
{
    using Kind = ProcessSignals::Failure::Kind;
    // There is no default label, so a compiler can warn when Kind gains a value that has no
    // sentence here.
    switch (failure.kind) {
    // A denial brings its own wording through message(), and the name is not used.
    case Kind::denied: return message(failure.denial);
    case Kind::signal:
        // EPERM is what kill() reports when the sender lacks permission to signal the target, so
        // it gets an explanation of its own. Any other error number gets the general sentence
        // below.
        if (failure.error == EPERM)
            return QStringLiteral("The system refused to pause ") + name +
                   QStringLiteral(". Tarnhalt does not ask for administrator access.");
        return name + QStringLiteral(" could not be paused.");
    case Kind::exited: return name + QStringLiteral(" ended before it could be paused.");
    case Kind::reused: return name + QStringLiteral(" restarted, so Tarnhalt did not pause it.");
    case Kind::unverified: return notVerified(name);
    }
    // Reached only when kind holds none of the values above; the result is then a null QString.
    return {};
}

QString tooManyProcesses(const QString& name)
{
    return name + QStringLiteral(" has more processes than Tarnhalt can pause safely, so it was not paused.");
}

QString keptStartingProcesses(const QString& name)
{
    return name + QStringLiteral(" kept starting new processes, so Tarnhalt did not pause it.");
}

QString notLeftPaused(const QString& name)
{
    return name + QStringLiteral(" was not left paused because the recovery record could not be saved.");
}

QString notResumed(const QString& name)
{
    return name + QStringLiteral(" could not be resumed. Tarnhalt will try again when it quits.");
}

QString recordsNotSaved()
{
    return QStringLiteral("Tarnhalt could not save its pause records.");
}

QString ledgerUnreadable()
{
    return QStringLiteral("Paused-application records could not be read. They were left untouched, and pausing is "
                          "turned off until they can be saved.");
}

QString settingsNotSaved()
{
    return QStringLiteral("Tarnhalt could not save its settings. Changes last only until it quits.");
}

QString recoveredButNotSaved()
{
    return QStringLiteral("Tarnhalt resumed what a previous run left paused, but could not save its recovery records, "
                          "so pausing is turned off.");
}

std::optional<QString> recovered(const QStringList& names)
{
    // No names means no message at all, which a caller can tell apart from an empty text.
    if (names.isEmpty())
        return std::nullopt;
    // A single name is spelled out. From two on only the count appears, so three names give
    // "Resumed 3 applications" and so on.
    if (names.size() == 1)
        return QStringLiteral("Resumed ") + names.first() +
               QStringLiteral(", which was still paused after Tarnhalt quit unexpectedly.");
    return QStringLiteral("Resumed %1 applications that were still paused after Tarnhalt quit unexpectedly.")
        .arg(names.size());
}

QString busNameHeldByOtherUser(const QString& name)
{
    return QStringLiteral("Another user's program holds the name %1 on the session bus, so the tarnhalt commands "
                          "cannot reach this copy.")
        .arg(name);
}

}  // namespace tarnhalt::sentences
