#pragma once

#include "alerts/AlertGate.h"
#include "alerts/AlertSwitch.h"
#include "core/ActionOutcome.h"
#include "core/ApplicationOrder.h"
#include "core/BackgroundPass.h"
#include "core/FreezeWorkflow.h"
#include "core/MonitorServices.h"
#include "core/SampleReconciliation.h"
#include "core/SamplingSchedule.h"
#include "prefs/AppSettings.h"
#include "prefs/LoginItemController.h"
#include "process/FreezeRecord.h"
#include "process/SampleTypes.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarnhalt {

// The one central model that the views bind to: the application list, the
// freeze records, the notice and the sampling cycle. It holds the observable
// state and applies what its parts report: the schedule says when to sample,
// the background pass samples, reconciliation matches each batch with the
// records, the workflow freezes, resumes, recovers and quits. Lives on the
// main thread.
class MonitorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tarnhalt::SystemMemorySnapshot> memory READ memory NOTIFY memoryChanged)
    Q_PROPERTY(std::vector<tarnhalt::ApplicationSnapshot> applications READ applications NOTIFY applicationsChanged)
    Q_PROPERTY(bool hasSampled READ hasSampled NOTIFY hasSampledChanged)
    Q_PROPERTY(QSet<qint32> busyPIDs READ busyPIDs NOTIFY busyPIDsChanged)
    Q_PROPERTY(std::vector<tarnhalt::FreezeRecord> records READ records NOTIFY recordsChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(
        std::optional<tarnhalt::ApplicationSnapshot> pendingFreeze READ pendingFreeze NOTIFY pendingFreezeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(tarnhalt::ApplicationOrder order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(std::optional<QString> alertError READ alertError NOTIFY alertErrorChanged)
    Q_PROPERTY(bool persistenceBroken READ persistenceBroken NOTIFY persistenceBrokenChanged)

public:
    // With no ledger path, the default one in the support folder.
    MonitorModel(AppSettings& settings, std::optional<QString> ledgerPath, MonitorServices services,
                 QObject* parent = nullptr);

    AppSettings& settings() const { return settings_; }
    LoginItemController& login() const { return *login_; }
    // When the model samples, and how many windows are open.
    const SamplingSchedule& schedule() const { return schedule_; }

    const std::optional<SystemMemorySnapshot>& memory() const { return memory_; }
    const std::vector<ApplicationSnapshot>& applications() const { return applications_; }
    bool hasSampled() const { return hasSampled_; }
    const QSet<qint32>& busyPIDs() const { return busyPIDs_; }
    const std::vector<FreezeRecord>& records() const { return records_; }
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<ApplicationSnapshot>& pendingFreeze() const { return pendingFreeze_; }
    const QString& query() const { return query_; }
    ApplicationOrder order() const { return order_; }
    const std::optional<QString>& alertError() const { return alertSwitch_->error(); }
    bool persistenceBroken() const { return persistenceBroken_; }
    // The quit path has run: everything is resumed and the ledger rewritten.
    bool didShutdown() const { return didShutdown_; }

    void setQuery(const QString& query);
    void setOrder(ApplicationOrder order);
    void setNotice(std::optional<QString> notice);
    void dismissNotice() { setNotice(std::nullopt); }

    // The sampling cycle.
    void start();
    void reschedule() { schedule_.reschedule(); }
    void sampleNow();
    // A pass has started and its batch is not applied yet.
    bool sampling() const { return passes_.inFlight(); }
    void apply(const SampleBatch& batch);
    void dashboardAppeared();
    void dashboardDisappeared();
    void settingsAppeared();
    void settingsDisappeared();
    std::vector<ApplicationSnapshot> visibleApplications() const;
    FreezePolicy makePolicy() const;

    // Alerts: switching them on asks the notification service first.
    void setAlertsEnabled(bool enabled);
    // Posts the notifications the gate lets through for the current sample.
    void evaluateAlerts();
    void openNotificationSettings();

    // Freezing and resuming.
    void requestFreeze(const ApplicationSnapshot& snapshot);
    void confirmFreeze();
    void cancelFreeze();
    // Ends with freezeEnded(), at once for signals, once the kernel has
    // frozen the scope (at most two seconds) for the freezer. Returns how it
    // ended; nothing while it has not: the kernel freezes the scope, or a
    // freeze of the application is under way already, and freezeEnded()
    // brings the outcome.
    std::optional<ActionOutcome> freeze(const ApplicationSnapshot& snapshot);
    // Nothing when there is no record to resume, or a freeze or resume of
    // the application is under way.
    std::optional<ActionOutcome> resume(const ApplicationSnapshot& snapshot);
    // Resumes every recorded application the way resume() resumes one.
    void resumeAll();
    void protect(const ApplicationSnapshot& snapshot);
    void unprotect(const QString& bundleID);

    // Resumes everything recorded, once, and only in the copy that holds the
    // instance lock.
    void shutdown();
    // "Quit Tarnhalt", wherever it is chosen: resumes as shutdown() does,
    // then ends the event loop.
    void quit();
    // The lock file could not be used at launch: pausing stays off.
    void markPersistenceUnavailable();

Q_SIGNALS:
    void memoryChanged();
    void applicationsChanged();
    void hasSampledChanged();
    void busyPIDsChanged();
    void recordsChanged();
    void noticeChanged();
    void pendingFreezeChanged();
    void queryChanged();
    void orderChanged();
    void alertErrorChanged();
    void persistenceBrokenChanged();
    // A sampling pass's batch has been applied.
    void sampled();
    // A freeze of the application with main pid `pid` has ended, done or not.
    void freezeEnded(qint32 pid, const tarnhalt::ActionOutcome& outcome);

private:
    template <typename T>
    void assign(T& field, const T& value, void (MonitorModel::*changed)());

    void setApplications(const std::vector<ApplicationSnapshot>& apps)
    {
        assign(applications_, apps, &MonitorModel::applicationsChanged);
    }
    void setRecords(const std::vector<FreezeRecord>& records);
    void setPersistenceBroken(bool broken)
    {
        assign(persistenceBroken_, broken, &MonitorModel::persistenceBrokenChanged);
    }
    void setPendingFreeze(const std::optional<ApplicationSnapshot>& s)
    {
        assign(pendingFreeze_, s, &MonitorModel::pendingFreezeChanged);
    }
    void insertBusy(qint32 pid);
    void removeBusy(qint32 pid);
    void applyAppearance();
    void settingsNotSaved(const QString& error);
    // `pass`: the number of the pass whose batch this is.
    void applyPass(const SampleBatch& batch, std::uint64_t pass);
    void applyOutcome(const WorkflowOutcome& outcome);
    void refreshDenials(const QString& bundleID);
    // Waits, without blocking, for the kernel to freeze a scope.
    void awaitScope(const FreezeRecord& pending, const QString& name);
    // Applies the outcome of a freeze and announces its end.
    ActionOutcome endFreeze(qint32 pid, const WorkflowOutcome& outcome);
    void scopeSettled(qint32 pid, bool settled);

    AppSettings& settings_;
    MonitorServices services_;
    std::unique_ptr<LoginItemController> login_;

    std::optional<SystemMemorySnapshot> memory_;
    std::vector<ApplicationSnapshot> applications_;
    bool hasSampled_ = false;
    QSet<qint32> busyPIDs_;
    std::vector<FreezeRecord> records_;
    std::optional<QString> notice_;
    std::optional<ApplicationSnapshot> pendingFreeze_;
    QString query_;
    ApplicationOrder order_ = ApplicationOrder::memory;
    bool persistenceBroken_ = false;

    CPUBaseline baseline_;
    AlertGate alertGate_{3, 900.0};
    std::unique_ptr<NotificationCenter> notifications_;
    AlertSwitch* alertSwitch_ = nullptr;  // a child: its answers end with the model
    SamplingSchedule schedule_;
    FreezeWorkflow workflow_;
    RecordPasses recordPasses_;
    bool didShutdown_ = false;
    // Scope freezes the kernel has not reported done yet, by main pid.
    struct ScopeSettling {
        FreezeRecord record;
        QString name;
        std::unique_ptr<ScopeWatch> watch;
        QTimer deadline;
    };
    std::map<qint32, std::unique_ptr<ScopeSettling>> settling_;
    // Last, so that it goes first: a running pass is waited for while
    // everything else still exists.
    BackgroundPass passes_;
};

}  // namespace tarnhalt
