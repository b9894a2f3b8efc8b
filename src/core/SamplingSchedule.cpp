/*
 * Turns two counts of open windows and the settings into one repeating timer and one single-shot
 * timer, both ending in due(). Each change of a count leads to reschedule(), which deletes the
 * repeating timer and builds a new one from interval(). A changed setting therefore has no effect
 * on a running timer until reschedule() is called again.
 */
#include "core/SamplingSchedule.h"

#include "prefs/AppSettings.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarnhalt {

SamplingSchedule::SamplingSchedule(const AppSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), followUp_(new QTimer(this))
{
    followUp_->setSingleShot(true);
    followUp_->setTimerType(Qt::PreciseTimer);
    followUp_->setInterval(kFollowUpMs);
    connect(followUp_, &QTimer::timeout, this, &SamplingSchedule::due);
}

void SamplingSchedule::opened()
{
    reschedule();
    // Comes after reschedule(), which decides whether a timer exists. Starting an active QTimer
    // restarts it, so openings 200 ms apart share one follow-up, 500 ms after the second.
    if (hasTimer())
        followUp_->start();
}

bool SamplingSchedule::followUpPending() const
{
    return followUp_->isActive();
}

void SamplingSchedule::dashboardAppeared()
{
    ++dashboardObservers_;
    opened();
}

void SamplingSchedule::dashboardDisappeared()
{
    dashboardObservers_ = std::max(dashboardObservers_ - 1, 0);
    reschedule();
}

void SamplingSchedule::settingsAppeared()
{
    ++settingsObservers_;
    opened();
}

void SamplingSchedule::settingsDisappeared()
{
    settingsObservers_ = std::max(settingsObservers_ - 1, 0);
    reschedule();
}

double SamplingSchedule::interval() const
{
    const int windows = dashboardObservers_ + settingsObservers_;
    const double refresh = static_cast<double>(settings_.refreshSeconds());
    if (windows > 0)
        return refresh;
    // A refresh of 1 second becomes 2 here, while one of 5 stays 5.
    if (settings_.alertsEnabled())
        return std::max(2.0, refresh);
    return 0;
}

double SamplingSchedule::timerInterval() const
{
    return timer_ ? timer_->interval() / 1000.0 : 0;
}

void SamplingSchedule::stopRepeating()
{
    delete timer_;
    timer_ = nullptr;
}

void SamplingSchedule::stop()
{
    stopRepeating();
    followUp_->stop();
}

void SamplingSchedule::reschedule()
{
    stopRepeating();
    const double seconds = interval();
    if (!(seconds > 0)) {
        followUp_->stop();
        return;
    }
    timer_ = new QTimer(this);
    // A coarse timer lets the system coalesce wake-ups (about 5 % slack).
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(static_cast<int>(std::lround(seconds * 1000)));
    // The queued call emits due() after the timeout handler has returned, so a receiver that leads
    // to reschedule() does not delete this timer inside its own signal.
    connect(timer_, &QTimer::timeout, this,
            [this] { QMetaObject::invokeMethod(this, &SamplingSchedule::due, Qt::QueuedConnection); });
    timer_->start();
}

}  // namespace tarnhalt
