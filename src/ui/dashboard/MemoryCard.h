#pragma once

#include "process/SystemMemory.h"

#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace tarnhalt {

class MonitorModel;
class ToneLabel;

// The bar under the memory figures: a track with the used share filled in
// the pressure colour.
class MemoryBar : public QWidget {
    Q_OBJECT
public:
    explicit MemoryBar(QWidget* parent = nullptr);
    void setShare(double share, MemoryPressure pressure);
    double share() const { return share_; }
    QSize sizeHint() const override { return {200, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double share_ = 0;
    MemoryPressure pressure_ = MemoryPressure::normal;
};

// The machine's memory: "Measuring memory…" before the first sample, a
// sentence when the figures cannot be read, and otherwise the pressure, the
// share in use, the used memory as a headline, what is available of the
// total, and a bar.
class MemoryCard : public QWidget {
    Q_OBJECT
public:
    explicit MemoryCard(MonitorModel& model, QWidget* parent = nullptr);

    enum class State {
        measuring,
        unavailable,
        figures,
    };
    State state() const;

    // The headline as it reads once a count-up has finished.
    QString headlineText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showUsed(double used);

    MonitorModel& model_;
    ToneLabel* status_;
    QWidget* figures_;
    QWidget* dot_;
    ToneLabel* pressure_;
    ToneLabel* percent_;
    ToneLabel* headline_;
    ToneLabel* detail_;
    MemoryBar* bar_;
    QVariantAnimation* count_;
    std::optional<std::uint64_t> shownUsed_;
};

// "Normal", "Warning", "Urgent", "Critical".
QString pressureLabel(MemoryPressure pressure);
// used / total, at most 1; 0 for a total of 0.
double usedShare(const SystemMemorySnapshot& memory);

}  // namespace tarnhalt
