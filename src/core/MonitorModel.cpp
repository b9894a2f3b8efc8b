#include "core/MonitorModel.h"

#include "alerts/AlertNotifications.h"
#include "base/AppIdentity.h"
#include "base/StandardCompare.h"
#include "base/SupportDirectory.h"
#include "base/TextFormatting.h"
#include "core/MonitorLog.h"
#include "freeze/Ledger.h"
#include "process/PassPriority.h"
#include "process/SamplingPass.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace tarnhalt {
namespace {

const QString kPausingOff = QStringLiteral("Pausing is off because Tarnhalt cannot save its recovery records.");

// A service left out would otherwise mean signalling whatever real process
// a fake table names: refuse to run without every one.
MonitorServices required(MonitorServices s)
{
    if (const char* missing = s.missingService())
        qFatal("MonitorModel needs every service; the %s service is missing", missing);
    return s;
}

template <typename List, typename Pred>
auto findFirst(List& list, Pred pred)
{
    return std::find_if(list.begin(), list.end(), pred);
}

}  // namespace

MonitorModel::MonitorModel(AppSettings& settings, std::optional<QString> ledgerPath, MonitorServices services,
                           QObject* parent)
    : QObject(parent),
      settings_(settings),
      services_(required(std::move(services))),
      login_(std::make_unique<LoginItemController>(services_.makeLoginService())),
      ledgerPath_(ledgerPath ? *ledgerPath : defaultLedgerPath())
{
    notifications_ = services_.makeNotificationCenter();
    alertSwitch_ = new AlertSwitch(settings_, *notifications_, alertGate_, this);
    alertSwitch_->reschedule = [this] { reschedule(); };
    alertSwitch_->sampleNow = [this] { sampleNow(); };
    connect(alertSwitch_, &AlertSwitch::errorChanged, this, &MonitorModel::alertErrorChanged);
    // One pass at a time, off the main thread; each pass lowers its thread's
    // priority itself (the pool runs nothing else).
    passPool_.setMaxThreadCount(1);
}

MonitorModel::~MonitorModel()
{
    passPool_.waitForDone();
}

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
    assign(records_, records, &MonitorModel::recordsChanged);
    for (auto it = frozenAfterPasses_.begin(); it != frozenAfterPasses_.end();) {
        const qint32 pid = it.key();
        if (std::none_of(records_.begin(), records_.end(), [pid](const FreezeRecord& r) { return r.main.pid == pid; }))
            it = frozenAfterPasses_.erase(it);
        else
            ++it;
    }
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
    QPointer<MonitorModel> self(this);
    settings_.onAppearanceChange = [self](AppearanceChoice) {
        if (self)
            self->applyAppearance();
    };
    settings_.onRefreshChange = [self] {
        if (self)
            self->reschedule();
    };
    alertGate_ = AlertGate(3, static_cast<double>(settings_.cooldownMinutes()) * 60.0);
    applyAppearance();
    login_->refreshStatus();
    recoverFromLedger();
    reschedule();
}

void MonitorModel::applyAppearance()
{
    services_.applyAppearance(settings_.appearance());
}

double MonitorModel::samplingInterval() const
{
    const int windows = dashboardObservers_ + settingsObservers_;
    const double refresh = static_cast<double>(settings_.refreshSeconds());
    if (windows > 0)
        return refresh;
    if (settings_.alertsEnabled())
        return std::max(2.0, refresh);
    return 0;
}

void MonitorModel::reschedule()
{
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    const double interval = samplingInterval();
    if (!(interval > 0))
        return;
    timer_ = new QTimer(this);
    // A coarse timer lets the system coalesce wake-ups (about 5 % slack).
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(static_cast<int>(std::lround(interval * 1000)));
    connect(timer_, &QTimer::timeout, this, [this] {
        // Each tick is its own job on the main thread.
        QMetaObject::invokeMethod(this, &MonitorModel::sampleNow, Qt::QueuedConnection);
    });
    timer_->start();
}

void MonitorModel::dashboardAppeared()
{
    ++dashboardObservers_;
    reschedule();
    sampleNow();
}

void MonitorModel::dashboardDisappeared()
{
    dashboardObservers_ = std::max(dashboardObservers_ - 1, 0);
    reschedule();
}

void MonitorModel::settingsAppeared()
{
    ++settingsObservers_;
    login_->refreshStatus();
    reschedule();
    sampleNow();
}

void MonitorModel::settingsDisappeared()
{
    settingsObservers_ = std::max(settingsObservers_ - 1, 0);
    reschedule();
}

FreezePolicy MonitorModel::makePolicy() const
{
    FreezePolicy policy;
    policy.ownBundleID = ownBundleID();
    policy.currentUID = static_cast<std::uint32_t>(::getuid());
    for (const ProtectedApp& app : settings_.protectedApps())
        policy.userProtectedBundleIDs.insert(app.bundleID);
    return policy;
}

void MonitorModel::sampleNow()
{
    if (sampleInFlight_)
        return;
    sampleInFlight_ = true;
    std::vector<AppSeed> seeds = listRunningApplications(ownBundleID(), *services_.workspace);
    CPUBaseline baseline = baseline_;
    FreezePolicy policy = makePolicy();
    const ProcessFacts* facts = services_.facts;
    const SystemMemorySource* memory = services_.memory;
    const std::uint64_t pass = ++passesStarted_;
    QPointer<MonitorModel> self(this);
    passPool_.start([self, seeds = std::move(seeds), baseline = std::move(baseline), policy = std::move(policy), facts,
                     memory, pass] {
        lowerPassThreadPriority();
        SampleBatch batch = captureSample(seeds, baseline, policy, now(), *facts, *memory);
        // Back on the main thread; dropped if the model has gone meanwhile.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, batch = std::move(batch), pass] {
                    if (self)
                        self->applyPass(batch, pass);
                },
                Qt::QueuedConnection);
    });
}

bool MonitorModel::hasStoppedHelpers(const FreezeRecord& record) const
{
    for (const ProcessIdentity& h : record.helpers) {
        const auto facts = services_.facts->basicProcess(h.pid);
        if (!facts || !facts->isStopped())
            continue;
        const auto path = services_.facts->executablePath(h.pid);
        if (path && h.matches(facts->startSeconds, facts->startMicroseconds, *path))
            return true;
    }
    return false;
}

void MonitorModel::apply(const SampleBatch& batch)
{
    // A batch handed in directly counts as read after every freeze so far.
    applyPass(batch, passesStarted_ + 1);
}

void MonitorModel::applyPass(const SampleBatch& batch, std::uint64_t passNumber)
{
    sampleInFlight_ = false;
    baseline_ = batch.baseline;
    assign(memory_, batch.memory, &MonitorModel::memoryChanged);

    std::vector<ApplicationSnapshot> apps = batch.applications;
    QSet<qint32> stalePIDs;
    for (ApplicationSnapshot& app : apps) {
        const auto r = findFirst(records_, [&](const FreezeRecord& rec) { return rec.main.pid == app.pid; });
        if (r == records_.end())
            continue;
        const bool same =
            app.main && r->main.matches(app.main->startSeconds, app.main->startMicroseconds, app.main->executablePath);
        // Frozen after this pass read the application: the batch may show it
        // running, but the freeze verified the process later. Such a record
        // is never stale for this batch.
        const bool newerThanPass = frozenAfterPasses_.value(r->main.pid, 0) >= passNumber;
        if (same && (app.isStopped || newerThanPass)) {
            app.isFrozen = true;
            app.isStopped = true;
            app.record = *r;
        } else if (app.main && !newerThanPass) {
            // The main process runs again or was replaced. A record whose
            // helpers are still stopped stays, so they are continued at quit.
            if (!hasStoppedHelpers(*r))
                stalePIDs.insert(r->main.pid);
        }
    }
    setApplications(apps);
    assign(hasSampled_, true, &MonitorModel::hasSampledChanged);
    if (!stalePIDs.isEmpty()) {
        std::vector<FreezeRecord> kept;
        for (const FreezeRecord& r : records_)
            if (!stalePIDs.contains(r.main.pid))
                kept.push_back(r);
        setRecords(kept);
        persistRecords();
    }
    evaluateAlerts();
    Q_EMIT sampled();
}

std::vector<ApplicationSnapshot> MonitorModel::visibleApplications() const
{
    const QString text = query_.trimmed();
    std::vector<ApplicationSnapshot> list;
    for (const ApplicationSnapshot& app : applications_) {
        if (text.isEmpty() || localizedCaseInsensitiveContains(app.name, text) ||
            (app.bundleID && localizedCaseInsensitiveContains(*app.bundleID, text)))
            list.push_back(app);
    }
    const ApplicationOrder order = order_;
    std::stable_sort(list.begin(), list.end(), [order](const ApplicationSnapshot& a, const ApplicationSnapshot& b) {
        if (a.isFrozen != b.isFrozen)
            return a.isFrozen;
        if (order == ApplicationOrder::memory && a.memory != b.memory)
            return a.memory > b.memory;
        if (order == ApplicationOrder::cpu) {
            const double ca = a.cpuPercent.value_or(-1.0);
            const double cb = b.cpuPercent.value_or(-1.0);
            if (ca != cb)
                return ca > cb;
        }
        if (const int byName = standardCompare(a.name, b.name); byName != 0)
            return byName < 0;
        return a.pid < b.pid;
    });
    return list;
}

// ---- Freezing and resuming ----

void MonitorModel::requestFreeze(const ApplicationSnapshot& snapshot)
{
    if (persistenceBroken_) {
        setNotice(kPausingOff);
        return;
    }
    if (snapshot.denial || snapshot.isFrozen || busyPIDs_.contains(snapshot.pid))
        return;
    if (settings_.acknowledgedFreezeWarning()) {
        freeze(snapshot);
        return;
    }
    setPendingFreeze(snapshot);
}

void MonitorModel::confirmFreeze()
{
    if (!pendingFreeze_)
        return;
    settings_.setAcknowledgedFreezeWarning(true);
    const ApplicationSnapshot pending = *pendingFreeze_;
    setPendingFreeze(std::nullopt);
    const QString id = pending.id();
    const auto current = findFirst(applications_, [&](const ApplicationSnapshot& a) { return a.id() == id; });
    freeze(current != applications_.end() ? ApplicationSnapshot(*current) : pending);
}

void MonitorModel::cancelFreeze()
{
    setPendingFreeze(std::nullopt);
}

QString MonitorModel::failureMessage(const ProcessSignals::Failure& failure, const QString& name)
{
    using Kind = ProcessSignals::Failure::Kind;
    switch (failure.kind) {
    case Kind::denied: return message(failure.denial);
    case Kind::signal:
        if (failure.error == EPERM)
            return QStringLiteral("The system refused to pause ") + name +
                   QStringLiteral(". Tarnhalt does not ask for administrator access.");
        return name + QStringLiteral(" could not be paused.");
    case Kind::exited: return name + QStringLiteral(" ended before it could be paused.");
    case Kind::reused: return name + QStringLiteral(" restarted, so Tarnhalt did not pause it.");
    case Kind::unverified: return name + QStringLiteral(" could not be verified, so it was not paused.");
    }
    return {};
}

void MonitorModel::freeze(const ApplicationSnapshot& s)
{
    using Kind = ProcessSignals::Failure::Kind;
    if (!s.main) {
        setNotice(s.name + QStringLiteral(" could not be verified, so it was not paused."));
        return;
    }
    if (persistenceBroken_) {
        setNotice(kPausingOff);
        return;
    }
    insertBusy(s.pid);
    const FreezePolicy policy = makePolicy();
    const ProcessSignals signals = processSignals();

    std::vector<ProcessIdentity> stopped;
    std::optional<ProcessSignals::Failure> failure;
    for (const ProcessIdentity& h : s.helpers) {
        if (h.pid == s.pid)
            continue;
        const auto result = signals.stop(h, s.bundleID, policy);
        if (const auto* id = std::get_if<ProcessIdentity>(&result)) {
            stopped.push_back(*id);
            continue;
        }
        const auto& f = std::get<ProcessSignals::Failure>(result);
        if (f.kind == Kind::denied || f.kind == Kind::signal) {
            failure = f;
            break;
        }
        // A helper that ended, was replaced or cannot be verified is left out.
    }
    std::optional<ProcessIdentity> main;
    if (!failure) {
        const auto result = signals.stop(*s.main, s.bundleID, policy);
        if (const auto* id = std::get_if<ProcessIdentity>(&result))
            main = *id;
        else
            failure = std::get<ProcessSignals::Failure>(result);
    }
    if (failure) {
        signals.continueVerified(stopped);
        setNotice(failureMessage(*failure, s.name));
        removeBusy(s.pid);
        return;
    }

    FreezeRecord record{s.bundleID.value_or(QString()), s.name, *main, stopped, now()};
    std::vector<FreezeRecord> updated;
    for (const FreezeRecord& r : records_)
        if (r.main.pid != main->pid)
            updated.push_back(r);
    updated.push_back(record);
    if (const auto error = writeLedger(updated, ledgerPath_)) {
        // A paused application without a recovery record must not remain.
        std::vector<ProcessIdentity> all{*main};
        all.insert(all.end(), stopped.begin(), stopped.end());
        signals.continueVerified(all);
        setNotice(s.name + QStringLiteral(" was not left paused because the recovery record could not be saved."));
        logMonitorError(QStringLiteral("Pause record failed: ") + *error);
        removeBusy(s.pid);
        return;
    }
    setRecords(updated);
    frozenAfterPasses_.insert(main->pid, passesStarted_);
    std::vector<ApplicationSnapshot> apps = applications_;
    const auto row = findFirst(apps, [&](const ApplicationSnapshot& a) { return a.pid == s.pid; });
    if (row != apps.end()) {
        row->isFrozen = true;
        row->isStopped = true;
        row->record = record;
        setApplications(apps);
    }
    removeBusy(s.pid);
}

void MonitorModel::resume(const ApplicationSnapshot& s)
{
    std::optional<FreezeRecord> record = s.record;
    if (!record) {
        const auto r = findFirst(records_, [&](const FreezeRecord& rec) { return rec.main.pid == s.pid; });
        if (r != records_.end())
            record = *r;
    }
    if (!record || busyPIDs_.contains(s.pid))
        return;
    insertBusy(s.pid);
    const auto result = processSignals().resumeRecord(*record);
    if (!result.failed.empty()) {
        setNotice(s.name + QStringLiteral(" could not be resumed. Tarnhalt will try again when it quits."));
    } else {
        std::vector<FreezeRecord> kept;
        for (const FreezeRecord& r : records_)
            if (r.main.pid != record->main.pid)
                kept.push_back(r);
        setRecords(kept);
        markResumed(s.pid);
    }
    persistRecords();
    removeBusy(s.pid);
}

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

void MonitorModel::resumeAll()
{
    const std::vector<FreezeRecord> records = records_;
    for (const FreezeRecord& record : records) {
        ApplicationSnapshot s;
        s.pid = record.main.pid;
        s.name = record.name;
        s.record = record;
        resume(s);
    }
}

void MonitorModel::markResumed(qint32 pid)
{
    std::vector<ApplicationSnapshot> apps = applications_;
    const auto row = findFirst(apps, [&](const ApplicationSnapshot& a) { return a.pid == pid; });
    if (row == apps.end())
        return;
    row->isFrozen = false;
    row->record.reset();
    setApplications(apps);
}

void MonitorModel::protect(const ApplicationSnapshot& snapshot)
{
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

void MonitorModel::refreshDenials(const QString& bundleID)
{
    const FreezePolicy policy = makePolicy();
    std::vector<ApplicationSnapshot> apps = applications_;
    for (ApplicationSnapshot& app : apps) {
        if (app.bundleID != bundleID || !app.main)
            continue;
        SignalTarget target;
        target.pid = app.pid;
        if (const auto facts = services_.facts->basicProcess(app.pid)) {
            target.uid = facts->uid;
            target.comm = facts->comm;
            target.isSystem = facts->isSystem();
        } else {
            target.uid = static_cast<std::uint32_t>(::getuid());
            target.comm = app.name;
        }
        target.executablePath = app.main->executablePath;
        target.bundleID = bundleID;
        target.isSelf = app.pid == services_.facts->ownPID();
        app.denial = policy.denial(target);
    }
    setApplications(apps);
}

// ---- The ledger, recovery and quitting ----

void MonitorModel::persistRecords()
{
    // A ledger that could not be read at launch is the user's to inspect.
    if (ledgerUnreadable_)
        return;
    if (const auto error = writeLedger(records_, ledgerPath_)) {
        setPersistenceBroken(true);
        setNotice(QStringLiteral("Tarnhalt could not save its pause records."));
        logMonitorError(QStringLiteral("Save failed: ") + *error);
    }
}

void MonitorModel::markPersistenceUnavailable()
{
    setPersistenceBroken(true);
    setNotice(QStringLiteral("Pausing is off because Tarnhalt cannot store recovery records."));
}

void MonitorModel::recoverFromLedger()
{
    const LedgerContents contents = readLedger(ledgerPath_);
    auto unreadable = [this](const QString& notice, const QString& error) {
        ledgerUnreadable_ = true;
        setPersistenceBroken(true);
        setNotice(notice);
        logMonitorError(QStringLiteral("Ledger unreadable: ") + error);
    };
    switch (contents.kind) {
    case LedgerContents::Kind::noRecords: return;
    case LedgerContents::Kind::unreadable:
        unreadable(QStringLiteral("Paused-application records could not be read. They were left untouched, and "
                                  "pausing is turned off until they can be saved."),
                   contents.error);
        return;
    case LedgerContents::Kind::records: break;
    }
    if (contents.records.empty())
        return;

    const ProcessSignals signals = processSignals();
    std::vector<FreezeRecord> kept;
    QStringList resumed;
    for (const FreezeRecord& r : contents.records) {
        const auto result = signals.resumeRecord(r);
        if (!result.failed.empty())
            kept.push_back(r);
        if (result.resumedCount > 0)
            resumed.append(r.name);
    }
    setRecords(kept);
    if (const auto error = writeLedger(kept, ledgerPath_)) {
        // The processes already run again; only the records could not be saved.
        unreadable(QStringLiteral("Tarnhalt resumed what a previous run left paused, but could not save its "
                                  "recovery records, so pausing is turned off."),
                   *error);
        return;
    }
    if (resumed.size() == 1)
        setNotice(QStringLiteral("Resumed ") + resumed.first() +
                  QStringLiteral(", which was still paused after Tarnhalt quit unexpectedly."));
    else if (resumed.size() > 1)
        setNotice(QStringLiteral("Resumed %1 applications that were still paused after Tarnhalt quit unexpectedly.")
                      .arg(resumed.size()));
}

void MonitorModel::shutdown()
{
    if (!services_.holdsInstanceLock() || didShutdown_)
        return;
    didShutdown_ = true;
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    const ProcessSignals signals = processSignals();
    std::vector<FreezeRecord> kept;
    for (const FreezeRecord& r : records_)
        if (!signals.resumeRecord(r).failed.empty())
            kept.push_back(r);
    setRecords(kept);
    if (ledgerUnreadable_)
        return;
    if (const auto error = writeLedger(kept, ledgerPath_))
        logMonitorError(QStringLiteral("Could not clear pause records on quit: ") + *error);
}

}  // namespace tarnhalt
