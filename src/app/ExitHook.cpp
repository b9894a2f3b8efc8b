#include "app/ExitHook.h"

#include "core/MonitorModel.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace tarnhalt {
namespace {

// Long enough for any resume; a main thread stuck past it leaves the
// records to the next launch, as a crash would.
constexpr auto kResumeWait = std::chrono::seconds(5);

struct Armed {
    std::mutex mutex;
    std::condition_variable settled;
    MonitorModel* model = nullptr;
    bool resuming = false;
};

Armed& armed()
{
    static Armed instance;
    return instance;
}

QtMessageHandler gPreviousHandler = nullptr;

// Runs on the model's thread, at most once.
void resumeAtExit()
{
    Armed& a = armed();
    MonitorModel* model = nullptr;
    {
        std::lock_guard lock(a.mutex);
        std::swap(model, a.model);
        if (!model)
            return;
        a.resuming = true;
    }
    model->shutdown();
    {
        std::lock_guard lock(a.mutex);
        a.resuming = false;
    }
    a.settled.notify_all();
}

// Qt's xcb backend calls exit() on the main thread, where the model lives.
// Its Wayland backend warns and calls _exit() on whichever thread meets the
// broken connection first: the main thread or its own event thread. Another
// thread hands the resume to the model's thread and waits for it, as its
// _exit() would end the process half way.
void resumeBeforeQtEnds()
{
    Armed& a = armed();
    std::unique_lock lock(a.mutex);
    if (a.model && a.model->thread() == QThread::currentThread()) {
        lock.unlock();
        resumeAtExit();
        return;
    }
    if (a.model)
        QMetaObject::invokeMethod(a.model, &resumeAtExit, Qt::QueuedConnection);
    a.settled.wait_for(lock, kResumeWait, [&a] { return !a.model && !a.resuming; });
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
    // Qt ends the process as soon as this returns.
    if (isWaylandConnectionLoss(type, message))
        resumeBeforeQtEnds();
}

void registerOnce()
{
    static const bool registered = [] {
        std::atexit(resumeAtExit);
        std::at_quick_exit(resumeAtExit);
        gPreviousHandler = qInstallMessageHandler(onMessage);
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

bool isWaylandConnectionLoss(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg &&
           (message == QLatin1String("The Wayland connection broke. Did the Wayland compositor die?") ||
            message.startsWith(QLatin1String("The Wayland connection experienced a fatal error: ")));
}

ExitHook::ExitHook(MonitorModel& model, QObject* parent) : QObject(parent), model_(model)
{
    {
        std::lock_guard lock(armed().mutex);
        armed().model = &model_;
    }
    // A freeze under way counts: a scope the kernel is freezing is in the
    // ledger before it is among the records.
    auto registerWhenPaused = [this] {
        if (!model_.records().empty() || !model_.busyPIDs().isEmpty())
            registerOnce();
    };
    connect(&model_, &MonitorModel::recordsChanged, this, registerWhenPaused);
    connect(&model_, &MonitorModel::busyPIDsChanged, this, registerWhenPaused);
    registerWhenPaused();
}

ExitHook::~ExitHook()
{
    std::lock_guard lock(armed().mutex);
    if (armed().model == &model_)
        armed().model = nullptr;
}

}  // namespace tarnhalt
