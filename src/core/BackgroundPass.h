#pragma once

#include "process/SampleTypes.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <functional>

namespace tarnhalt {

// Runs one sampling pass at a time off the main thread, at a low priority,
// and hands its batch back on the thread this object lives on. A pass asked
// for while one runs is dropped, not queued. The pass works on copies: it
// must share nothing with the caller while it runs.
class BackgroundPass : public QObject {
    Q_OBJECT

public:
    explicit BackgroundPass(QObject* parent = nullptr);
    // Waits for a running pass; its batch is dropped.
    ~BackgroundPass() override;

    // Starts `pass` unless one is in flight; false when it was dropped.
    bool start(std::function<SampleBatch()> pass);
    // A pass has started and its batch has not been handed back yet.
    bool inFlight() const { return inFlight_; }
    // Passes started so far; the first is number 1.
    std::uint64_t started() const { return started_; }

Q_SIGNALS:
    // The batch of pass number `pass`. inFlight() is already false.
    void finished(const tarnhalt::SampleBatch& batch, std::uint64_t pass);

private:
    bool inFlight_ = false;
    std::uint64_t started_ = 0;
    QThreadPool pool_;
};

}  // namespace tarnhalt
