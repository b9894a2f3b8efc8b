#pragma once

#include "alerts/AlertGate.h"
#include "alerts/AlertSwitch.h"
#include "core/ApplicationOrder.h"
#include "core/MonitorServices.h"
#include "freeze/ProcessSignals.h"
#include "prefs/AppSettings.h"
#include "prefs/LoginItemController.h"
#include "process/FreezeRecord.h"
#include "process/SampleTypes.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace tarnhalt {

// The one central model: the application list, the freeze records, the
// notice and the sampling cycle. Lives on the main thread.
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
    ~MonitorModel() override;

    AppSettings& settings() const { return settings_; }
    LoginItemController& login() const { return *login_; }
    const QString& ledgerPath() const { return ledgerPath_; }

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

    const CPUBaseline& baseline() const { return baseline_; }
    const AlertGate& alertGate() const { return alertGate_; }
    bool sampleInFlight() const { return sampleInFlight_; }
    bool hasTimer() const { return timer_ != nullptr; }
    int dashboardObservers() const { return dashboardObservers_; }
    int settingsObservers() const { return settingsObservers_; }
    bool didShutdown() const { return didShutdown_; }

    void setQuery(const QString& query);
    void setOrder(ApplicationOrder order);
    void setNotice(std::optional<QString> notice);
    void dismissNotice() { setNotice(std::nullopt); }

    // The sampling cycle.
    void start();
    void reschedule();
    double samplingInterval() const;
    void sampleNow();
    void apply(const SampleBatch& batch);
    void dashboardAppeared();
    void dashboardDisappeared();
    void settingsAppeared();
    void settingsDisappeared();
    std::vector<ApplicationSnapshot> visibleApplications() const;
    FreezePolicy makePolicy() const;
    void applyAppearance();

    // Alerts: switching them on asks the notification service first.
    void setAlertsEnabled(bool enabled);
    // Posts the notifications the gate lets through for the current sample.
    void evaluateAlerts();
    void openNotificationSettings();

    // Freezing and resuming.
    void requestFreeze(const ApplicationSnapshot& snapshot);
    void confirmFreeze();
    void cancelFreeze();
    void freeze(const ApplicationSnapshot& snapshot);
    void resume(const ApplicationSnapshot& snapshot);
    // Resumes every recorded application the way resume() resumes one.
    void resumeAll();
    void protect(const ApplicationSnapshot& snapshot);
    void unprotect(const QString& bundleID);
    void refreshDenials(const QString& bundleID);
    void markResumed(qint32 pid);
    static QString failureMessage(const ProcessSignals::Failure& failure, const QString& name);

    // The ledger, recovery and quitting.
    void persistRecords();
    void recoverFromLedger();
    void shutdown();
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
    bool hasStoppedHelpers(const FreezeRecord& record) const;
    // `passNumber`: the pass whose batch this is; records frozen since that
    // pass began are newer than anything the batch saw.
    void applyPass(const SampleBatch& batch, std::uint64_t passNumber);
    ProcessSignals processSignals() const { return ProcessSignals(*services_.facts, *services_.signaller); }

    AppSettings& settings_;
    MonitorServices services_;
    std::unique_ptr<LoginItemController> login_;
    QString ledgerPath_;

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
    QTimer* timer_ = nullptr;
    bool sampleInFlight_ = false;
    int dashboardObservers_ = 0;
    int settingsObservers_ = 0;
    bool didShutdown_ = false;
    // The ledger could not be read at launch: it stays untouched for the run.
    bool ledgerUnreadable_ = false;
    // Passes started so far. Each record made here remembers this count at
    // its freeze (by main pid), so a batch can tell a record made after its
    // pass began; wall-clock times can step and are not compared.
    std::uint64_t passesStarted_ = 0;
    QHash<qint32, std::uint64_t> frozenAfterPasses_;

    QThreadPool passPool_;
};

}  // namespace tarnhalt
