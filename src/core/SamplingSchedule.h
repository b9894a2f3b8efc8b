#pragma once

#include <QObject>

class QTimer;

namespace tarnhalt {

class AppSettings;

// When the model samples: every refresh interval while a dashboard or
// settings window is open; with every window closed only while alerts are
// on, and then no faster than every 2 seconds; otherwise not at all. Counts
// the open windows and runs the repeating timer. Lives on the main thread.
class SamplingSchedule : public QObject {
    Q_OBJECT

public:
    explicit SamplingSchedule(const AppSettings& settings, QObject* parent = nullptr);

    // Each counts the window and starts the timer its interval calls for.
    // Extra disappearances are harmless: the counts never go below 0.
    void dashboardAppeared();
    void dashboardDisappeared();
    void settingsAppeared();
    void settingsDisappeared();

    // Replaces the timer by one for the current interval, or by none.
    void reschedule();
    // No timer runs until the next reschedule().
    void stop();

    // Seconds between samples now; 0 means no timer runs.
    double interval() const;
    bool hasTimer() const { return timer_ != nullptr; }
    // The running timer's interval in seconds; 0 when none runs.
    double timerInterval() const;
    int dashboardObservers() const { return dashboardObservers_; }
    int settingsObservers() const { return settingsObservers_; }

Q_SIGNALS:
    // A tick of the timer, delivered as its own job on the main thread.
    void due();

private:
    const AppSettings& settings_;
    QTimer* timer_ = nullptr;
    int dashboardObservers_ = 0;
    int settingsObservers_ = 0;
};

}  // namespace tarnhalt
