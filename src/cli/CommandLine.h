#pragma once

#include "cli/ListCommand.h"
#include "control/ControlClient.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace tarnhalt {

// A mistake on the command line; 1 is left for a refused command.
inline constexpr int kUsageError = 2;

// What the command line asks for.
struct CommandRequest {
    enum class Kind { tray, help, version, list, control };
    Kind kind = Kind::tray;
    bool background = false;
    ListFormat format = ListFormat::table;
    ControlCommand command = ControlCommand::freeze;
    QString id;

    bool operator==(const CommandRequest&) const = default;
};

// Every option, parsed once from the raw arguments, before any application
// object exists: whether a display is needed depends on the result.
class CommandLine {
public:
    CommandLine();

    // The request, or none and the mistake in error().
    std::optional<CommandRequest> parse(const QStringList& arguments);

    const QString& error() const { return error_; }
    QString helpText() const { return parser_.helpText(); }

private:
    void addQtOption(const char* name, bool takesValue);

    QCommandLineParser parser_;
    QString error_;
    QCommandLineOption help_{QStringList{"h", "help"}, QStringLiteral("Show this help.")};
    QCommandLineOption version_{QStringList{"v", "version"}, QStringLiteral("Show the version.")};
    QCommandLineOption background_{"background",
                                   QStringLiteral("Run in the tray; open no window when there is no tray.")};
    QCommandLineOption list_{"list", QStringLiteral("Show the running applications as Tarnhalt sees them.")};
    QCommandLineOption json_{"json", QStringLiteral("With --list: print one JSON document instead of a table.")};
    QCommandLineOption freeze_{"freeze", QStringLiteral("Freeze an application in the running copy of Tarnhalt."),
                               QStringLiteral("ID")};
    QCommandLineOption resume_{"resume", QStringLiteral("Resume an application the running copy froze."),
                               QStringLiteral("ID")};
    QCommandLineOption resumeAll_{"resume-all", QStringLiteral("Resume every application the running copy froze.")};
    QCommandLineOption toggle_{"toggle", QStringLiteral("Freeze an application when it runs, resume it when frozen."),
                               QStringLiteral("ID")};
};

// Tells the user the mistake and where the options are; returns the status
// to end with.
int reportUsageError(const QString& error, QTextStream& err);

}  // namespace tarnhalt
