/*
 * Holds the state that the views observe and changes it in response to samples, user actions and
 * workflow results. Sampling runs in a loop: the schedule or a caller asks for a pass, the pass
 * works on copied inputs, and its batch is reconciled with the freeze records before alerts are
 * judged. Freezes and resumes go through the workflow, whose outcome is applied in one place,
 * while a set of busy pids keeps two operations off the same application. A scope freeze ends
 * later, through a watch or a deadline. Start recovers old records before sampling is scheduled,
 * and shutdown resumes what is still recorded.
 */
#include "core/MonitorModel.h"

#include "alerts/AlertNotifications.h"
#include "base/SupportDirectory.h"
#include "base/TextFormatting.h"
#include "core/MonitorLog.h"
#include "core/PassInputs.h"
#include "core/UserPolicy.h"
#include "core/UserSentences.h"
#include "core/VisibleApplications.h"
#include "process/SignalTargetOf.h"

#include <QCoreApplication>

#include <algorithm>

#include <unistd.h>

namespace tarnhalt {
namespace {

// A service left out would otherwise mean signalling whatever real process
// a fake table names: refuse to run without every one.
MonitorServices required(MonitorServices s)
{
    if (const char* missing = s.missingService())
        qFatal("MonitorModel needs every service; the %s service is missing", missing);
    return s;
}

}  // namespace

// The member order in the class matters here: services_ is filled first, because login_ and
// workflow_ are built from what it holds, and the workflow keeps references to the facts and
// scopes.
MonitorModel::MonitorModel(AppSettings& settings, std::optional<QString> ledgerPath, MonitorServices services,
                           QObject* parent)
    : QObject(parent),
      settings_(settings),
      services_(required(std::move(services))),
      login_(std::make_unique<LoginItemController>(services_.loginService())),
      schedule_(settings),
      workflow_(*services_.facts, *services_.signaller, *services_.scopes,
                ledgerPath ? *ledgerPath : defaultLedgerPath())
{
    notifications_ = services_.notificationCenter();
    alertSwitch_ = new AlertSwitch(settings_, *notifications_, alertGate_, this);
    alertSwitch_->reschedule = [this] { reschedule(); };
    alertSwitch_->sampleNow = [this] { sampleNow(); };
    connect(alertSwitch_, &AlertSwitch::errorChanged, this, &MonitorModel::alertErrorChanged);
    connect(&schedule_, &SamplingSchedule::due, this, &MonitorModel::sampleNow);
    connect(&passes_, &BackgroundPass::finished, this, &MonitorModel::applyPass);
}

// Comparing first means that a signal tells of a real change, and the field already holds the new
// value when listeners run. A caller must therefore pass an edited copy: a field edited in place
// would equal itself and no signal would follow.
template <typename T>
void MonitorModel::assign(T& field, const T& value, void (MonitorModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
}

void MonitorModel::setQuery(const QString& query)
{
    assign(query_, query, &MonitorModel::queryChanged);
}

void MonitorModel::setOrder(ApplicationOrder order)
{
    assign(order_, order, &MonitorModel::orderChanged);
}

void MonitorModel::setNotice(std::optional<QString> notice)
{
    assign(notice_, notice, &MonitorModel::noticeChanged);
}

void MonitorModel::setRecords(const std::vector<FreezeRecord>& records)
{
    // Pass numbers are pruned against the stored list, so those of dropped records go with them.
    assign(records_, records, &MonitorModel::recordsChanged);
    recordPasses_.keepOnly(records_);
}

void MonitorModel::insertBusy(qint32 pid)
{
    if (busyPIDs_.contains(pid))
        return;
    busyPIDs_.insert(pid);
    Q_EMIT busyPIDsChanged();
}

void MonitorModel::removeBusy(qint32 pid)
{
    if (busyPIDs_.remove(pid))
        Q_EMIT busyPIDsChanged();
}

// ---- The sampling cycle ----

void MonitorModel::start()
{
    // With unique connections, a second start() does not make each settings change arrive twice.
    connect(&settings_, &AppSettings::appearanceChanged, this, &MonitorModel::applyAppearance, Qt::UniqueConnection);
    connect(&settings_, &AppSettings::refreshSecondsChanged, this, &MonitorModel::reschedule, Qt::UniqueConnection);
    connect(&settings_, &AppSettings::saveFailed, this, &MonitorModel::settingsNotSaved, Qt::UniqueConnection);
    // The setting is in minutes and the gate takes it times 60, so 15 gives 900.0, the value the
    // member starts with.
    alertGate_ = AlertGate(3, static_cast<double>(settings_.cooldownMinutes()) * 60.0);
    applyAppearance();
    login_->refreshStatus();
    // Recovery comes before the schedule is set, so what an earlier run left in the ledger is
    // dealt with before timed sampling begins.
    applyOutcome(workflow_.recover());
    reschedule();
}

void MonitorModel::applyAppearance()
{
    services_.applyAppearance(settings_.appearance());
}

void MonitorModel::settingsNotSaved(const QString& error)
{
    logMonitorError(QStringLiteral("Settings not saved: ") + error);
    setNotice(sentences::settingsNotSaved());
}

void MonitorModel::dashboardAppeared()
{
    schedule_.dashboardAppeared();
    sampleNow();
}

void MonitorModel::dashboardDisappeared()
{
    schedule_.dashboardDisappeared();
}

void MonitorModel::settingsAppeared()
{
    login_->refreshStatus();
    schedule_.settingsAppeared();
    sampleNow();
}

void MonitorModel::settingsDisappeared()
{
    schedule_.settingsDisappeared();
}

FreezePolicy MonitorModel::makePolicy() const
{
    return userPolicy(settings_);
}

void MonitorModel::sampleNow()
{
    // A request during a running pass is dropped, not queued, so passes never overlap and each one
    // starts from the baseline the previous batch left.
    if (passes_.inFlight())
        return;
    // Everything the pass reads is copied here, on the main thread.
    passes_.start([inputs = passInputs(services_, makePolicy(), baseline_)] { return inputs.capture(); });
}

// With four passes started, the batch counts as pass 5, later than a record stamped 4.
void MonitorModel::apply(const SampleBatch& batch)
{
    // A batch handed in directly counts as read after every freeze so far.
    applyPass(batch, passes_.started() + 1);
}

void MonitorModel::applyPass(const SampleBatch& batch, std::uint64_t pass)
{
    baseline_ = batch.baseline;
    assign(memory_, batch.memory, &MonitorModel::memoryChanged);
    const Reconciled r =
        reconcile(batch.applications, records_, recordPasses_, pass, *services_.facts, *services_.scopes);
    // Processes of given-up records are continued before those records leave memory and the
    // ledger. If the program died in between, the ledger would still name them.
    workflow_.continueHelpers(r.givenUp);
    setApplications(r.applications);
    assign(hasSampled_, true, &MonitorModel::hasSampledChanged);
    // The ledger is written only when reconciliation returns a new list, and after records_ has
    // taken it, since persist() is given that member.
    if (r.records) {
        setRecords(*r.records);
        applyOutcome(workflow_.persist(records_));
    }
    evaluateAlerts();
    Q_EMIT sampled();
}

std::vector<ApplicationSnapshot> MonitorModel::visibleApplications() const
{
    return tarnhalt::visibleApplications(applications_, query_, order_);
}

// ---- Alerts ----

void MonitorModel::setAlertsEnabled(bool enabled)
{
    alertSwitch_->set(enabled);
}

void MonitorModel::openNotificationSettings()
{
    notifications_->openSettings();
}

void MonitorModel::evaluateAlerts()
{
    const auto decisions = alertDecisions(alertGate_, applications_, alertPreferences(settings_), now());
    for (const AlertGate::Decision& d : decisions) {
        const AlertNotification n = alertNotification(d, {formatBytes, formatPercent});
        notifications_->post(n.identifier, n.title, n.body);
    }
}

// ---- Freezing and resuming ----

void MonitorModel::applyOutcome(const WorkflowOutcome& outcome)
{
    if (outcome.records)
        setRecords(*outcome.records);
    if (const auto& row = outcome.row) {
        // The stamp is the number of the latest pass started. A freeze made while pass 7 runs is
        // stamped 7: that pass may have read the application before it stopped, whereas pass 8 can
        // only start afterwards.
        if (row->record)
            recordPasses_.recordMade(row->record->main, passes_.started());
        std::vector<ApplicationSnapshot> apps = applications_;
        if (const auto app = std::ranges::find(apps, row->pid, &ApplicationSnapshot::pid); app != apps.end()) {
            // A resumed row stays stopped until the next sample reads it.
            app->isFrozen = row->record.has_value();
            app->isStopped = app->isStopped || app->isFrozen;
            app->record = row->record;
            setApplications(apps);
        }
    }
    // An outcome can only turn pausing off. Nothing in the model turns it on again, so it stays
    // off for the run.
    if (outcome.pausingOff)
        setPersistenceBroken(true);
    if (outcome.notice)
        setNotice(outcome.notice);
}

void MonitorModel::requestFreeze(const ApplicationSnapshot& snapshot)
{
    if (const auto refused = FreezeWorkflow::freezeRefusal(snapshot, persistenceBroken_)) {
        // A denied row shows a lock, whose tooltip says why.
        if (refused->kind != ActionOutcome::Kind::denied)
            setNotice(refused->sentence);
        return;
    }
    // A repeated request for a frozen or busy application is ignored without a notice.
    if (snapshot.isFrozen || busyPIDs_.contains(snapshot.pid))
        return;
    if (settings_.acknowledgedFreezeWarning()) {
        freeze(snapshot);
        return;
    }
    // Until the warning has been acknowledged, the request is parked here and nothing is frozen;
    // confirmFreeze() or cancelFreeze() clears it.
    setPendingFreeze(snapshot);
}

void MonitorModel::confirmFreeze()
{
    if (!pendingFreeze_)
        return;
    settings_.setAcknowledgedFreezeWarning(true);
    // Copied first, because clearing pendingFreeze_ on the next line destroys the stored snapshot.
    const ApplicationSnapshot pending = *pendingFreeze_;
    setPendingFreeze(std::nullopt);
    // Samples may have replaced the list while the question was open, so the current entry with
    // the same id is preferred and the parked one is the fallback. It is passed as a copy because
    // freeze() can replace applications_.
    const auto current = std::ranges::find(applications_, pending.id(), &ApplicationSnapshot::id);
    freeze(current != applications_.end() ? ApplicationSnapshot(*current) : pending);
}

void MonitorModel::cancelFreeze()
{
    setPendingFreeze(std::nullopt);
}

std::optional<ActionOutcome> MonitorModel::freeze(const ApplicationSnapshot& s)
{
    // The one under way ends for this call too; it is not begun again.
    if (busyPIDs_.contains(s.pid))
        return std::nullopt;
    if (const auto refused = FreezeWorkflow::freezeRefusal(s, persistenceBroken_)) {
        setNotice(refused->sentence);
        // A refusal is announced like any other end, so a listener waiting for freezeEnded() is
        // not left waiting.
        Q_EMIT freezeEnded(s.pid, *refused);
        return refused;
    }
    // Marked busy before any process is touched; endFreeze() takes the mark away, for a scope
    // freeze only once it has settled.
    insertBusy(s.pid);
    const FreezePolicy policy = makePolicy();
    const FreezeWorkflow::ScopeFreeze scope = workflow_.beginScopeFreeze(s, applications_, records_, policy);
    if (scope.pending) {
        awaitScope(*scope.pending, s.name);
        return std::nullopt;
    }
    // Without a pending scope there are two cases: the scope attempt ended by itself, and its
    // outcome stands, or it did not apply, and the application is frozen by signals now.
    return endFreeze(s.pid, scope.ended ? *scope.ended : workflow_.freeze(s, records_, policy));
}

ActionOutcome MonitorModel::endFreeze(qint32 pid, const WorkflowOutcome& outcome)
{
    // State is applied and the busy mark removed before the signal, so a listener sees the final
    // row and may start another operation on the same pid at once.
    applyOutcome(outcome);
    removeBusy(pid);
    const ActionOutcome ended = outcome.action();
    Q_EMIT freezeEnded(pid, ended);
    return ended;
}

void MonitorModel::awaitScope(const FreezeRecord& pending, const QString& name)
{
    const qint32 pid = pending.main.pid;
    auto settling = std::make_unique<ScopeSettling>();
    settling->record = pending;
    settling->name = name;
    // The check looks the entry up by pid instead of holding a pointer to it, so a late call after
    // the wait has ended finds nothing and does no harm. A call before the entry is stored is also
    // ignored, and the queued check at the end makes up for it.
    auto check = [this, pid] {
        const auto it = settling_.find(pid);
        if (it != settling_.end() && workflow_.scopeFrozen(it->second->record))
            scopeSettled(pid, true);
    };
    settling->watch = workflow_.watchScope(pending, check);
    settling->deadline.setSingleShot(true);
    settling->deadline.setInterval(std::chrono::seconds(2));
    // If the kernel has not reported the scope frozen after two seconds, the freeze ends as not
    // settled and the workflow thaws it.
    connect(&settling->deadline, &QTimer::timeout, this, [this, pid] { scopeSettled(pid, false); });
    settling->deadline.start();
    settling_[pid] = std::move(settling);
    // It may have settled before the watch began.
    QTimer::singleShot(0, this, check);
}

void MonitorModel::scopeSettled(qint32 pid, bool settled)
{
    const auto it = settling_.find(pid);
    // The watch, the queued check and the deadline can all arrive for one freeze; the first
    // removes the entry and the others stop here.
    if (it == settling_.end())
        return;
    // The entry leaves the map before endFreeze() sends signals, so a new freeze started by a
    // listener can store its own under the same pid.
    const std::unique_ptr<ScopeSettling> done = std::move(it->second);
    settling_.erase(it);
    endFreeze(pid, workflow_.finishScopeFreeze(done->record, settled, done->name, records_));
}

std::optional<ActionOutcome> MonitorModel::resume(const ApplicationSnapshot& s)
{
    const std::optional<FreezeRecord> record = FreezeWorkflow::recordToResume(s, records_);
    // The busy test also keeps a resume from cutting into a scope freeze that is still settling.
    if (!record || busyPIDs_.contains(s.pid))
        return std::nullopt;
    insertBusy(s.pid);
    const WorkflowOutcome outcome = workflow_.resume(s, *record, records_);
    applyOutcome(outcome);
    removeBusy(s.pid);
    return outcome.action();
}

void MonitorModel::resumeAll()
{
    // Iterates over a copy, because each resume() can replace records_ through its outcome.
    const std::vector<FreezeRecord> records = records_;
    for (const FreezeRecord& record : records)
        resume(recordedApplication(record));
}

void MonitorModel::protect(const ApplicationSnapshot& snapshot)
{
    // Protection is stored by bundle ID, so an application without one cannot be protected.
    if (!snapshot.bundleID)
        return;
    settings_.addProtectedApp(*snapshot.bundleID, snapshot.name);
    refreshDenials(*snapshot.bundleID);
}

void MonitorModel::unprotect(const QString& bundleID)
{
    settings_.removeProtectedApp(bundleID);
    refreshDenials(bundleID);
}

// Judges the listed rows again under the changed settings, so their denial is right at once and
// not only after the next sample. The policy is built here, after the caller has changed the
// settings. Rows without a known main process keep their denial.
void MonitorModel::refreshDenials(const QString& bundleID)
{
    const FreezePolicy policy = makePolicy();
    const ProcessFacts& facts = *services_.facts;
    std::vector<ApplicationSnapshot> apps = applications_;
    for (ApplicationSnapshot& app : apps) {
        if (app.bundleID != bundleID || !app.main)
            continue;
        // Unreadable now: judged as the user's own process of that name.
        BasicProcess process;
        process.pid = app.pid;
        process.uid = static_cast<std::uint32_t>(::getuid());
        process.comm = app.name;
        app.denial = policy.denial(signalTargetOf(facts.basicProcess(app.pid).value_or(process),
                                                  app.main->executablePath, bundleID, facts.ownPID()));
    }
    setApplications(apps);
}

// ---- Recovery and quitting ----

void MonitorModel::markPersistenceUnavailable()
{
    setPersistenceBroken(true);
    setNotice(sentences::recordsCannotBeStored());
}

void MonitorModel::shutdown()
{
    if (!services_.holdsInstanceLock() || didShutdown_)
        return;
    // Set before the work, because applying the outcome sends signals and a listener that calls
    // shutdown() again must find it done.
    didShutdown_ = true;
    // Timed sampling stops first, so that the schedule starts no new pass while applications are
    // being resumed.
    schedule_.stop();
    // The workflow thaws the scopes still freezing; their waits end here.
    settling_.clear();
    applyOutcome(workflow_.resumeAtQuit(records_));
}

void MonitorModel::quit()
{
    shutdown();
    QCoreApplication::quit();
}

}  // namespace tarnhalt
