#include "control/ControlCommands.h"

#include "core/MonitorModel.h"
#include "core/UserSentences.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace tarnhalt::control {
namespace {

// The one table from how a freeze or resume ended to the error it answers with.
std::optional<ControlFailure> errorOf(ActionOutcome::Kind kind)
{
    using Kind = ActionOutcome::Kind;
    switch (kind) {
    case Kind::done: return std::nullopt;
    case Kind::pausingOff: return ControlFailure::pausingOff;
    case Kind::denied: return ControlFailure::denied;
    case Kind::unverified:
    case Kind::exited:
    case Kind::restarted:
    case Kind::signalFailed:
    case Kind::tooManyProcesses:
    case Kind::keptStarting:
    case Kind::unrecorded:
    case Kind::unsettled:
    case Kind::notResumed: break;
    }
    return ControlFailure::failed;
}

}  // namespace

std::optional<ControlOutcome> failureOf(const ActionOutcome& outcome)
{
    if (const std::optional<ControlFailure> failure = errorOf(outcome.kind))
        return ControlOutcome{failure, outcome.sentence};
    return std::nullopt;
}

namespace {

// "Froze Editor." for one application, "Froze 2 applications: Editor, Mail."
// for more.
QString describe(const QStringList& names, const QString& one, const QString& many)
{
    if (names.size() == 1)
        return one.arg(names.first());
    return many.arg(names.size()).arg(names.join(QStringLiteral(", ")));
}

ControlOutcome done(const QString& text)
{
    return {std::nullopt, text};
}

// "Editor (pid 4242)": the instances of one application share its name.
QString instance(const QString& name, std::int32_t pid)
{
    return QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
}

// A failure after others were done: its sentence, then what was done, so
// that a script knows what changed although the command failed.
ControlOutcome partly(ControlOutcome failed, const QStringList& instances, const QString& one, const QString& many)
{
    if (!instances.isEmpty())
        failed.text += u' ' + describe(instances, one, many);
    return failed;
}

ControlOutcome notFound(const QString& id)
{
    const QString which = id.trimmed().isEmpty()
                              ? QStringLiteral("An empty ID names no application.")
                              : QStringLiteral("Tarnhalt lists no application with the bundle ID or pid %1.").arg(id);
    return {ControlFailure::notFound, which + QStringLiteral(" To see the IDs, run tarnhalt --list.")};
}

std::vector<ApplicationSnapshot> listed(const MonitorModel& model, const QString& id)
{
    std::vector<ApplicationSnapshot> apps;
    for (const ApplicationSnapshot& app : model.applications())
        if (idNames(id, app.pid, app.bundleID))
            apps.push_back(app);
    return apps;
}

QStringList namesOf(const std::vector<ApplicationSnapshot>& apps)
{
    QStringList names;
    for (const ApplicationSnapshot& app : apps)
        names << app.name;
    return names;
}

// Resumes each record in turn and goes on past a failure: every
// application left stopped is one too many. The first failure names the
// error; its sentence and any other come first, then what was resumed.
ControlOutcome resumeEach(MonitorModel& model, const std::vector<FreezeRecord>& records,
                          const std::vector<ApplicationSnapshot>& apps)
{
    QStringList resumed;
    QStringList instances;
    std::optional<ControlOutcome> failed;
    for (const FreezeRecord& record : records) {
        // The row when it is listed; otherwise the record alone, as Resume All does.
        const auto row =
            std::ranges::find_if(apps, [&](const ApplicationSnapshot& a) { return a.main == record.main; });
        ApplicationSnapshot s = recordedApplication(record);
        if (row != apps.end()) {
            s = *row;
            s.record = record;
        }
        // Nothing when its freeze is under way: it stays recorded, for the
        // retry at quit.
        const ActionOutcome outcome =
            model.resume(s).value_or(ActionOutcome{ActionOutcome::Kind::notResumed, sentences::notResumed(s.name)});
        const std::optional<ControlOutcome> f = failureOf(outcome);
        if (!f) {
            resumed << s.name;
            instances << instance(s.name, s.pid);
            continue;
        }
        if (!failed)
            failed = f;
        else if (!failed->text.contains(f->text))
            failed->text += u' ' + f->text;
    }
    if (failed)
        return partly(*failed, instances, QStringLiteral("Resumed %1."),
                      QStringLiteral("Resumed %1 applications: %2."));
    return done(describe(resumed, QStringLiteral("Resumed %1."), QStringLiteral("Resumed %1 applications: %2.")));
}

}  // namespace

namespace {

// Freezes `running` one after the other, each once the one before it ended.
struct FreezeEach : std::enable_shared_from_this<FreezeEach> {
    MonitorModel& model;
    std::vector<ApplicationSnapshot> running;
    std::function<void(ControlOutcome)> answer;
    QStringList frozen;
    QStringList instances;
    size_t next = 0;

    FreezeEach(MonitorModel& m, std::vector<ApplicationSnapshot> r, std::function<void(ControlOutcome)> a)
        : model(m), running(std::move(r)), answer(std::move(a))
    {
    }

    void step()
    {
        if (next == running.size()) {
            answer(done(describe(frozen, QStringLiteral("Froze %1."), QStringLiteral("Froze %1 applications: %2."))));
            return;
        }
        const ApplicationSnapshot s = running.at(next++);
        if (const std::optional<ActionOutcome> outcome = model.freeze(s))
            return ended(s, *outcome);
        // The kernel freezes its scope, or a freeze of it was under way
        // already: its end comes later.
        auto self = shared_from_this();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&model, &MonitorModel::freezeEnded, &model,
                                       [self, s, connection](qint32 pid, const ActionOutcome& outcome) {
                                           if (pid != s.pid)
                                               return;
                                           QObject::disconnect(*connection);
                                           self->ended(s, outcome);
                                       });
    }

    void ended(const ApplicationSnapshot& s, const ActionOutcome& outcome)
    {
        if (const std::optional<ControlOutcome> failed = failureOf(outcome)) {
            answer(partly(*failed, instances, QStringLiteral("Froze %1 before that."),
                          QStringLiteral("Froze %1 applications before that: %2.")));
            return;
        }
        frozen << s.name;
        instances << instance(s.name, s.pid);
        step();
    }
};

}  // namespace

void freeze(MonitorModel& model, const QString& id, std::function<void(ControlOutcome)> answer)
{
    const std::vector<ApplicationSnapshot> targets = listed(model, id);
    if (targets.empty())
        return answer(notFound(id));
    std::vector<ApplicationSnapshot> running;
    std::ranges::copy_if(targets, std::back_inserter(running),
                         [](const ApplicationSnapshot& s) { return !s.isFrozen; });
    if (running.empty())
        return answer(done(describe(namesOf(targets), QStringLiteral("%1 is already frozen."),
                                    QStringLiteral("%1 applications are already frozen: %2."))));
    // Refused before any signal, as the dashboard refuses: none is frozen.
    for (const ApplicationSnapshot& s : running)
        if (const auto refused = FreezeWorkflow::freezeRefusal(s, model.persistenceBroken()))
            return answer(*failureOf(*refused));

    // One failure stops the rest: what went wrong may go wrong again. Those
    // frozen before it stay frozen, and the error says which.
    std::make_shared<FreezeEach>(model, std::move(running), std::move(answer))->step();
}

ControlOutcome resume(MonitorModel& model, const QString& id)
{
    const std::vector<ApplicationSnapshot> apps = listed(model, id);
    std::vector<FreezeRecord> records;
    std::ranges::copy_if(model.records(), std::back_inserter(records), [&](const FreezeRecord& r) {
        return idNames(id, r.main.pid, r.bundleID.isEmpty() ? std::nullopt : std::optional(r.bundleID));
    });
    if (records.empty()) {
        if (apps.empty())
            return notFound(id);
        return done(describe(namesOf(apps), QStringLiteral("%1 is not frozen."),
                             QStringLiteral("%1 applications are not frozen: %2.")));
    }
    return resumeEach(model, records, apps);
}

ControlOutcome resumeAll(MonitorModel& model)
{
    // A copy: each resume changes the model's records.
    const std::vector<FreezeRecord> records = model.records();
    if (records.empty())
        return done(QStringLiteral("Nothing is frozen."));
    return resumeEach(model, records, {});
}

}  // namespace tarnhalt::control
