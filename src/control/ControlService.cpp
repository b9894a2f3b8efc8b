#include "control/ControlService.h"

#include "control/BusPeers.h"
#include "control/ControlCommands.h"
#include "control/ListDocument.h"
#include "core/MonitorModel.h"

#include <QPointer>

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

namespace tarnhalt {
namespace {

// Enough for any script or shortcut; each waiting call holds its message.
constexpr std::size_t kMaxWaiting = 64;
// Far longer than any bundle ID or pid; the refusal says so without the ID.
constexpr qsizetype kMaxIDBytes = 4096;

}  // namespace

ControlService::ControlService(MonitorModel& model, QDBusConnection bus, QObject* exported)
    : QDBusAbstractAdaptor(exported), model_(model), bus_(std::move(bus))
{
    changed_.setSingleShot(true);
    changed_.setInterval(0);
    connect(&changed_, &QTimer::timeout, this, &ControlService::Changed);
    connect(&model_, &MonitorModel::sampled, this, [this] {
        answerWaiting();
        changed_.start();
    });
    connect(&model_, &MonitorModel::recordsChanged, this, [this] { changed_.start(); });
}

ControlService::~ControlService()
{
    for (const Waiting& w : std::exchange(waiting_, {}))
        reply(w.call, {ControlFailure::failed, QStringLiteral("Tarnhalt quit before it could answer.")});
}

QString ControlService::List(const QDBusMessage& message)
{
    accept(message, {}, [this](const auto& answer) {
        answer(
            ControlOutcome{std::nullopt, QString::fromUtf8(listDocumentText(model_.memory(), model_.applications()))});
    });
    return {};
}

QString ControlService::Freeze(const QString& id, const QDBusMessage& message)
{
    accept(message, id, [this, id](const auto& answer) { control::freeze(model_, id, answer); });
    return {};
}

QString ControlService::Resume(const QString& id, const QDBusMessage& message)
{
    accept(message, id, [this, id](const auto& answer) { answer(control::resume(model_, id)); });
    return {};
}

QString ControlService::ResumeAll(const QDBusMessage& message)
{
    accept(message, {}, [this](const auto& answer) { answer(control::resumeAll(model_)); });
    return {};
}

void ControlService::accept(const QDBusMessage& call, const QString& id, Answer answer)
{
    call.setDelayedReply(true);
    if (id.size() > kMaxIDBytes || id.toUtf8().size() > kMaxIDBytes) {
        reply(call, {ControlFailure::failed,
                     QStringLiteral("That ID is too long: Tarnhalt takes IDs of up to 4,096 bytes.")});
        return;
    }
    if (static_cast<std::size_t>(checking_) + waiting_.size() >= kMaxWaiting) {
        reply(call, {ControlFailure::failed,
                     QStringLiteral("Tarnhalt has too many requests waiting. Try again in a moment.")});
        return;
    }
    ++checking_;
    // Asked without blocking: the bus answers while the dashboard keeps drawing.
    checkCaller(bus_, call, this, [this, call, answer = std::move(answer)](PeerUser user) {
        --checking_;
        if (user != PeerUser::same) {
            reply(call, callerRefusal(user));
            return;
        }
        waiting_.push_back({call, answer, model_.sampling()});
        model_.sampleNow();
    });
}

void ControlService::answerWaiting()
{
    // In the order the calls came, each seeing what the one before it did.
    // Those that came during this pass wait for the next, started here: it
    // is the first to list the applications after they came.
    if (answering_)
        return;
    std::vector<Waiting> later;
    std::vector<Waiting> pending = std::exchange(waiting_, {});
    for (auto w = pending.begin(); w != pending.end(); ++w) {
        if (w->afterNextPass) {
            later.push_back(std::move(*w));
            continue;
        }
        const auto answered = std::make_shared<bool>(false);
        answering_ = true;
        const QPointer<ControlService> self(this);
        w->answer([self, call = w->call, answered](const ControlOutcome& outcome) {
            if (!self)
                return;
            self->reply(call, outcome);
            self->answering_ = false;
            if (!*answered)
                return;
            // Came later than the call: go on with those that waited for it.
            self->answerWaiting();
        });
        *answered = true;
        if (answering_) {
            // Under way: the rest wait, in order, for it to end.
            waiting_.insert(waiting_.begin(), std::make_move_iterator(w + 1), std::make_move_iterator(pending.end()));
            waiting_.insert(waiting_.begin(), std::make_move_iterator(later.begin()),
                            std::make_move_iterator(later.end()));
            return;
        }
    }
    if (later.empty())
        return;
    // A sample handed in directly leaves the pass under way still running.
    const bool underWay = model_.sampling();
    for (Waiting& w : later)
        w.afterNextPass = underWay;
    waiting_.insert(waiting_.begin(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    model_.sampleNow();
}

void ControlService::reply(const QDBusMessage& call, const ControlOutcome& outcome)
{
    replyTo(bus_, call, outcome);
}

}  // namespace tarnhalt
