#pragma once

#include <QObject>

class QTimer;

namespace tarnhalt {

class AppSettings;

// When the model samples: every refresh interval while a dashboard or
// settings window is open; with every window closed only while alerts are
// on, and then no faster than every 2 seconds; otherwise not at all. Each
// opening of a window also brings one extra tick 0.5 seconds later: CPU
// figures need two samples, and the first is taken at the opening. Counts
// the open windows and runs the timers. Lives on the main thread.
class SamplingSchedule : public QObject {
    Q_OBJECT

public:
    explicit SamplingSchedule(const AppSettings& settings, QObject* parent = nullptr);

    // Each counts the window and starts the timer its interval calls for;
    // an appearance also starts the one follow-up tick. Extra
    // disappearances are harmless: the counts never go below 0.
    void dashboardAppeared();
    void dashboardDisappeared();
    void settingsAppeared();
    void settingsDisappeared();

    // Replaces the timer by one for the current interval, or by none (and
    // then drops a pending follow-up too).
    void reschedule();
    // No timer runs, nor the follow-up, until the next reschedule().
    void stop();

    // Seconds between samples now; 0 means no timer runs.
    double interval() const;
    bool hasTimer() const { return timer_ != nullptr; }
    // The running timer's interval in seconds; 0 when none runs.
    double timerInterval() const;
    bool followUpPending() const;
    // How long after an opening the second sample is taken: CPU time is
    // counted in 10 ms ticks, so a shorter gap gives too coarse a figure.
    static constexpr int kFollowUpMs = 500;
    int dashboardObservers() const { return dashboardObservers_; }
    int settingsObservers() const { return settingsObservers_; }

Q_SIGNALS:
    // A tick of the timer, delivered as its own job on the main thread.
    void due();

private:
    void opened();
    void stopRepeating();

    const AppSettings& settings_;
    QTimer* timer_ = nullptr;
    QTimer* followUp_;
    int dashboardObservers_ = 0;
    int settingsObservers_ = 0;
};

}  // namespace tarnhalt
