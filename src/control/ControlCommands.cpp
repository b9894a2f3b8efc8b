#include "control/ControlCommands.h"

#include "core/MonitorModel.h"
#include "core/UserSentences.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace tarnhalt::control {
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

// A failed operation, from the notice the model set for it.
ControlOutcome failure(const MonitorModel& model, const QString& fallback)
{
    const QString notice = model.notice().value_or(fallback);
    if (notice == sentences::pausingOff())
        return {ControlFailure::pausingOff, notice};
    // A helper the policy refuses fails the freeze with the refusal's sentence.
    for (const FreezeDenial d : {FreezeDenial::thisApp, FreezeDenial::essentialSystem, FreezeDenial::userProtected,
                                 FreezeDenial::notOwned, FreezeDenial::unverified})
        if (notice == message(d))
            return {ControlFailure::denied, notice};
    return {ControlFailure::failed, notice};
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

// By the main process's whole identity: another process may hold the pid.
bool recorded(const std::vector<FreezeRecord>& records, const ProcessIdentity& main)
{
    return std::ranges::any_of(records, [&main](const FreezeRecord& r) { return r.main == main; });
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
        ApplicationSnapshot s;
        if (row != apps.end()) {
            s = *row;
        } else {
            s.pid = record.main.pid;
            s.name = record.name;
        }
        s.record = record;
        model.resume(s);
        if (!recorded(model.records(), record.main)) {
            resumed << s.name;
            instances << instance(s.name, s.pid);
            continue;
        }
        const ControlOutcome f = failure(model, sentences::notResumed(s.name));
        if (!failed)
            failed = f;
        else if (!failed->text.contains(f.text))
            failed->text += u' ' + f.text;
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
        const std::vector<FreezeRecord> before = model.records();
        auto self = shared_from_this();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(&model, &MonitorModel::freezeEnded, &model, [self, s, before, connection](qint32 pid) {
                if (pid != s.pid)
                    return;
                QObject::disconnect(*connection);
                self->ended(s, before);
            });
        // One under way already is waited for, not begun again.
        if (!model.busyPIDs().contains(s.pid))
            model.freeze(s);
    }

    void ended(const ApplicationSnapshot& s, const std::vector<FreezeRecord>& before)
    {
        const bool made = std::ranges::any_of(model.records(), [&](const FreezeRecord& r) {
            return s.main && r.main == *s.main && std::ranges::find(before, r) == before.end();
        });
        if (!made) {
            answer(partly(failure(model, s.name + QStringLiteral(" could not be paused.")), instances,
                          QStringLiteral("Froze %1 before that."),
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
    if (model.persistenceBroken())
        return answer({ControlFailure::pausingOff, sentences::pausingOff()});
    for (const ApplicationSnapshot& s : running)
        if (s.denial)
            return answer({ControlFailure::denied, message(*s.denial)});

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
