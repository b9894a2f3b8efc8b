// The parser alone: what each command line asks for, or the mistake the
// user is told about.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarnhalt;

namespace {

using Kind = CommandRequest::Kind;

// Fields not set here keep CommandRequest's defaults, and the parser's answer is compared with
// those too.
CommandRequest request(Kind kind)
{
    CommandRequest r;
    r.kind = kind;
    return r;
}

CommandRequest control(ControlCommand command, const QString& id = {})
{
    CommandRequest r = request(Kind::control);
    r.command = command;
    r.id = id;
    return r;
}

// The kind stays at its default: --background alone is a flag on a request, not a kind of its own.
CommandRequest background()
{
    CommandRequest r;
    r.background = true;
    return r;
}

CommandRequest json()
{
    CommandRequest r = request(Kind::list);
    r.format = ListFormat::json;
    return r;
}

// One command line, without the program's name, which the test puts in front. Either request is
// set and error is empty, or request is nullopt and error holds the whole message.
struct Case {
    QStringList args;
    std::optional<CommandRequest> request;  // none for a mistake
    QString error;
};

}  // namespace

TEST(CommandLineParser, ArgumentsGiveARequestOrTheMistake)
{
    // The argument for %1 is the option's name without its dashes. An ID of nothing but spaces
    // gets this message as well, yet an ID with spaces around it is passed on untrimmed.
    const QString empty = QStringLiteral("The ID after --%1 is empty: give a bundle ID or a pid, as tarnhalt --list "
                                         "shows them.");
    const QString onlyOne =
        QStringLiteral("Give only one of --background, --list, --freeze, --resume, --resume-all and --toggle.");
    // The cases also fix what wins over what: --version is answered even with --list beside it,
    // but --help does not excuse an unknown option after it. --json may stand before or after
    // --list.
    const Case cases[] = {
        {{}, request(Kind::tray), {}},
        {{"--background"}, background(), {}},
        {{"-h"}, request(Kind::help), {}},
        {{"--help", "--bogus-after-help-is-still-a-mistake"},
         std::nullopt,
         "Unknown option 'bogus-after-help-is-still-a-mistake'."},
        {{"--version"}, request(Kind::version), {}},
        {{"-v", "--list"}, request(Kind::version), {}},
        {{"--list"}, request(Kind::list), {}},
        {{"--list", "--json"}, json(), {}},
        {{"--json", "--list"}, json(), {}},
        {{"--freeze", "org.example.Editor"}, control(ControlCommand::freeze, "org.example.Editor"), {}},
        {{"--freeze=42"}, control(ControlCommand::freeze, "42"), {}},
        {{"--resume", "42"}, control(ControlCommand::resume, "42"), {}},
        {{"--resume-all"}, control(ControlCommand::resumeAll), {}},
        {{"--toggle", " org.example.Editor "}, control(ControlCommand::toggle, " org.example.Editor "), {}},
        // Qt's own options are known and left to Qt.
        {{"-session", "1234abcd", "-platform", "offscreen", "-reverse"}, request(Kind::tray), {}},
        {{"--bogus"}, std::nullopt, "Unknown option 'bogus'."},
        {{"stray"}, std::nullopt, "Unexpected argument 'stray'."},
        {{"--json"}, std::nullopt, "The option --json goes with --list."},
        {{"--freeze"}, std::nullopt, "Missing value after '--freeze'."},
        {{"--freeze", ""}, std::nullopt, empty.arg("freeze")},
        {{"--toggle", "  "}, std::nullopt, empty.arg("toggle")},
        {{"--background", "--list"}, std::nullopt, onlyOne},
        {{"--list", "--toggle", "x"}, std::nullopt, onlyOne},
        {{"--resume-all", "--resume", "42"}, std::nullopt, onlyOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // A new parser for each case, so that no option or error is left from the case before.
        CommandLine commandLine;
        const std::optional<CommandRequest> got = commandLine.parse(QStringList{"tarnhalt"} + c.args);
        // A mismatch ends the whole test here, because got and c.request are dereferenced below.
        // The parser's error is printed to tell why an expected request was refused.
        ASSERT_EQ(got.has_value(), c.request.has_value()) << commandLine.error().toStdString();
        if (got) {
            // The kind is compared by itself first: the comparison of the whole requests can only
            // say that they differ, not where.
            EXPECT_EQ(got->kind, c.request->kind);
            EXPECT_TRUE(*got == *c.request);
        } else {
            EXPECT_EQ(commandLine.error(), c.error);
        }
    }
}

TEST(CommandLineParser, AMistakeIsToldOnOneLineWithTheHintAndStatusTwo)
{
    QString text;
    // Writing to a string lets the message be compared whole, including its two line breaks.
    QTextStream err(&text);
    EXPECT_EQ(reportUsageError(QStringLiteral("Unknown option 'bogus'."), err), 2);
    EXPECT_EQ(text, "tarnhalt: Unknown option 'bogus'.\nTry 'tarnhalt --help' for the options.\n");
}
