#pragma once

#include <QString>
#include <QStringList>

namespace tarnhalt {

// Shells and interpreters, which stand for many applications.
bool isInterpreter(const QString& program);
// The script an interpreter is asked to run: the first of its arguments
// that is not one of its options or an option's value, as given. Empty
// when the interpreter is not one that runs scripts, or runs inline code
// (`python3 -c`, `sh -c`, `perl -e`) or a module.
QString scriptArgument(const QString& interpreter, const QStringList& arguments);

}  // namespace tarnhalt
