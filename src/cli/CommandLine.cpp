/*
 * Turns raw arguments into one CommandRequest, or into an error text. The constructor registers
 * the program's options and those Qt handles itself; parse() then checks the arguments in stages,
 * from syntax to conflicting modes to the ID, and stops at the first mistake. It carries out
 * nothing: the caller acts on the request, or passes error() to reportUsageError() and ends with
 * the status that returns.
 */
#include "cli/CommandLine.h"

namespace tarnhalt {

CommandLine::CommandLine()
{
    parser_.setApplicationDescription(
        QStringLiteral("Tarnhalt lists the applications you run with their memory and CPU, and\n"
                       "freezes the ones you choose. Without options it runs in the tray.\n"
                       "An ID is a bundle ID (the desktop file ID) or the main pid of a listed\n"
                       "application."));
    // "-platform" reads as one option, as Qt's own options are written.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (QCommandLineOption* option :
         {&help_, &version_, &background_, &list_, &json_, &freeze_, &resume_, &resumeAll_, &toggle_})
        parser_.addOption(*option);
    // The options QGuiApplication and QApplication take for themselves
    // (a session manager restarts a program with -session, for one): known
    // here so that they are no mistake, and left to Qt.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "session", "display", "geometry", "style", "stylesheet", "qmljsdebugger"})
        addQtOption(name, true);
    // Plain flags: declared with a value, they would swallow the argument that follows.
    for (const char* name : {"reverse", "widgetcount"})
        addQtOption(name, false);
}

// error_ is set only on failure and not cleared on success, so read error() only after an empty
// result.
std::optional<CommandRequest> CommandLine::parse(const QStringList& arguments)
{
    // parse() just reports a mistake, whereas QCommandLineParser::process() would end the program
    // itself.
    if (!parser_.parse(arguments)) {
        error_ = parser_.errorText();
        return std::nullopt;
    }
    if (!parser_.positionalArguments().isEmpty()) {
        error_ = QStringLiteral("Unexpected argument '%1'.").arg(parser_.positionalArguments().first());
        return std::nullopt;
    }
    CommandRequest r;
    // Help, then version, wins over the mode checks below: "--help --list --toggle X" still shows
    // the help. Unknown options and stray arguments have failed already.
    if (parser_.isSet(help_)) {
        r.kind = CommandRequest::Kind::help;
        return r;
    }
    if (parser_.isSet(version_)) {
        r.kind = CommandRequest::Kind::version;
        return r;
    }
    int modes = 0;
    for (const QCommandLineOption* option : {&background_, &list_, &freeze_, &resume_, &resumeAll_, &toggle_})
        modes += parser_.isSet(*option) ? 1 : 0;
    if (modes > 1) {
        error_ =
            QStringLiteral("Give only one of --background, --list, --freeze, --resume, --resume-all and --toggle.");
        return std::nullopt;
    }
    if (parser_.isSet(json_) && !parser_.isSet(list_)) {
        error_ = QStringLiteral("The option --json goes with --list.");
        return std::nullopt;
    }
    // Leaves the kind at tray, since --background only changes how the tray copy starts.
    r.background = parser_.isSet(background_);
    if (parser_.isSet(list_)) {
        r.kind = CommandRequest::Kind::list;
        r.format = parser_.isSet(json_) ? ListFormat::json : ListFormat::table;
    }
    const std::pair<const QCommandLineOption*, ControlCommand> commands[] = {
        {&freeze_, ControlCommand::freeze},
        {&resume_, ControlCommand::resume},
        {&resumeAll_, ControlCommand::resumeAll},
        {&toggle_, ControlCommand::toggle},
    };
    // The mode count above lets at most one of these be set, so no entry overwrites another's
    // command.
    for (const auto& [option, command] : commands) {
        if (!parser_.isSet(*option))
            continue;
        r.kind = CommandRequest::Kind::control;
        r.command = command;
        // An option without a value name, here --resume-all, takes no ID, and r.id stays empty.
        if (option->valueName().isEmpty())
            continue;
        r.id = parser_.value(*option);
        // Trimming serves this test only; the ID is passed on exactly as typed.
        if (r.id.trimmed().isEmpty()) {
            error_ = QStringLiteral("The ID after --%1 is empty: give a bundle ID or a pid, as tarnhalt --list "
                                    "shows them.")
                         .arg(option->names().constFirst());
            return std::nullopt;
        }
    }
    return r;
}

void CommandLine::addQtOption(const char* name, bool takesValue)
{
    QCommandLineOption option(QString::fromLatin1(name));
    // The value name is what makes the parser expect a value after the option.
    if (takesValue)
        option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser_.addOption(option);
}

int reportUsageError(const QString& error, QTextStream& err)
{
    err << "tarnhalt: " << error << "\nTry 'tarnhalt --help' for the options.\n";
    err.flush();
    return kUsageError;
}

}  // namespace tarnhalt
