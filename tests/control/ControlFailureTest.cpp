// How each way a freeze or resume can end answers a control call: the
// errors are the interface's contract with scripts, so their names are
// written out here as callers see them.
#include "control/ControlCommands.h"

#include <QMetaEnum>
#include <QSet>

#include <gtest/gtest.h>

using namespace tarnhalt;

// Runs each row through control::failureOf and compares the result with literal error names and
// sentences, so renaming an error or rewording a sentence on the way to the caller fails here.
TEST(ControlFailure, EveryOutcomeKindHasItsErrorAndKeepsItsSentence)
{
    using Kind = ActionOutcome::Kind;
    // Nine kinds share this one name, so a caller can tell them apart only by the sentence.
    const QString failed = "org.tarnhalt.Tarnhalt.Error.Failed";
    const struct {
        Kind kind;
        QString error;  // empty: answered as done
        // Must come back unchanged beside an error. A done outcome may carry one too, as the
        // second row does, and still yields no failure.
        QString sentence;
    } cases[] = {
        {Kind::done, {}, {}},
        {Kind::done, {}, "Tarnhalt could not save its pause records."},
        {Kind::pausingOff, "org.tarnhalt.Tarnhalt.Error.PausingOff",
         "Pausing is off because Tarnhalt cannot save its recovery records."},
        {Kind::denied, "org.tarnhalt.Tarnhalt.Error.Denied", "You protected this application."},
        {Kind::unverified, failed, "Editor could not be verified, so it was not paused."},
        {Kind::exited, failed, "Editor ended before it could be paused."},
        {Kind::restarted, failed, "Editor restarted, so Tarnhalt did not pause it."},
        {Kind::signalFailed, failed,
         "The system refused to pause Editor. Tarnhalt does not ask for administrator access."},
        {Kind::tooManyProcesses, failed,
         "Editor has more processes than Tarnhalt can pause safely, so it was not paused."},
        {Kind::keptStarting, failed, "Editor kept starting new processes, so Tarnhalt did not pause it."},
        {Kind::unrecorded, failed, "Editor was not left paused because the recovery record could not be saved."},
        {Kind::unsettled, failed, "Editor could not be paused."},
        {Kind::notResumed, failed, "Editor could not be resumed. Tarnhalt will try again when it quits."},
    };
    QSet<int> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        // Recorded before the early continue below, so that done counts as covered as well.
        covered.insert(static_cast<int>(c.kind));
        const std::optional<ControlOutcome> answer = control::failureOf({c.kind, c.sentence});
        if (c.error.isEmpty()) {
            EXPECT_FALSE(answer);
            continue;
        }
        // Ends the test here if there is no answer, since the next lines dereference it.
        ASSERT_TRUE(answer);
        EXPECT_EQ(controlErrorName(*answer->failure), c.error);
        EXPECT_EQ(answer->text, c.sentence);
    }
    // The set drops duplicates: 13 rows, with done listed twice, give 12 kinds. A kind added to
    // the enum without a row here raises keyCount and fails this check.
    EXPECT_EQ(covered.size(), QMetaEnum::fromType<Kind>().keyCount());
}
