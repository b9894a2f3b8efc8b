#pragma once

#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "prefs/AppSettings.h"
#include "ui/dashboard/ApplicationList.h"
#include "ui/dashboard/ApplicationRow.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/style/Appearance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace tarnhalt::bench {

// Runs the event loop until `done` holds, or for at most `timeoutMs`; false
// on timeout. Wakes at least every 50 ms to look, and otherwise only for
// events, so that what it waits for is seen as soon as it happens.
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The dashboard as the program shows it: a DashboardView on the real model
// with the real Linux services and the real look, its settings and ledger in
// `folder`. Shown, it samples as the program does (a pass at once, then one
// every refresh); sample() asks for one more on top.
struct RealDashboard {
    // `beforeViews` may connect to the model ahead of the dashboard's own parts.
    explicit RealDashboard(const QString& folder, const std::function<void(MonitorModel&)>& beforeViews = {})
        : storeFile(makeSettingsStore(folder + QStringLiteral("/settings.conf"))),
          settings(*storeFile),
          ledgerPath(folder + QStringLiteral("/support/frozen.json"))
    {
        MonitorServices services = MonitorServices::from(linuxPlatform());
        setColorSchemeSource(linuxPlatform().makeColorSchemeSource());
        services.applyAppearance = &tarnhalt::applyAppearance;
        model = std::make_unique<MonitorModel>(settings, ledgerPath, services);
        QObject::connect(model.get(), &MonitorModel::sampled, [this] { ++passes; });
        model->start();
        if (beforeViews)
            beforeViews(*model);
        view = std::make_unique<DashboardView>(*model);
    }

    bool show()
    {
        view->show();
        return QTest::qWaitForWindowExposed(view.get()) && waitFor([this] { return passes > 0; });
    }

    // Asks for a pass and waits until one more batch has been applied (it may
    // be of a pass that was already running).
    bool pass()
    {
        const std::uint64_t before = passes;
        model->sampleNow();
        return waitFor([&] { return passes > before; });
    }

    // A pass that started after this call, applied. One already running is
    // waited for first: its table may be older than the call.
    bool sample() { return pass() && pass(); }

    const ApplicationSnapshot* application(std::int32_t pid) const
    {
        for (const ApplicationSnapshot& s : model->applications())
            if (s.pid == pid)
                return &s;
        return nullptr;
    }

    ApplicationRow* row(std::int32_t pid) const
    {
        const ApplicationSnapshot* s = application(pid);
        return s ? view->list()->rowFor(s->id()) : nullptr;
    }

    std::unique_ptr<KeyValueStore> storeFile;
    AppSettings settings;
    QString ledgerPath;
    std::unique_ptr<MonitorModel> model;
    std::unique_ptr<DashboardView> view;
    std::uint64_t passes = 0;  // batches applied so far
};

// Counts the paint events of one window's widgets: the dashboard has
// redrawn once a paint has come and the event loop has returned.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    std::uint64_t paints() const { return paints_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == window_)
            ++paints_;
        return false;
    }

private:
    const QWidget* window_;
    std::uint64_t paints_ = 0;
};

// The offscreen platform unless one was chosen, before the application
// starts. Its warnings about what it cannot do for a window (size hints, a
// tray) say nothing about the program and would bury the figures.
inline void chooseOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && (message.contains(QLatin1String("propagateSizeHints")) ||
                                     message.contains(QLatin1String("systemTrayWindowChanged"))))
            return;
        previous(type, context, message);
    });
}

}  // namespace tarnhalt::bench
