#pragma once

#include "platform/linux/PathAnswers.h"

#include <QString>
#include <QStringList>

namespace tarnhalt {

// The arguments of a desktop Exec line, unquoted by the standard's rules,
// with "%%" as "%" and field codes (%f, %U, ...) dropped. Empty when unparsable.
QStringList execArguments(const QString& exec);
// The command an Exec line runs: its arguments without a leading `env`
// and env's options and VAR=value assignments.
QStringList execCommand(const QString& exec);
// The program an Exec line runs (the first word of execCommand()),
// resolved against the folders of `pathVariable`. Empty when there is none.
QString execProgram(const QString& exec, const QString& pathVariable);
// A program name as a shell would find it: a path as given, a bare name in
// the first folder of `pathVariable` holding an executable file of that
// name. Empty when there is none, or while `answers` has yet to be asked
// about the folders.
QString programOnPath(const QString& program, const QString& pathVariable, const PathAnswers& answers);

}  // namespace tarnhalt
