#pragma once

#include "ui/dashboard/ApplicationRowData.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;

namespace tarnhalt {

class ActionButton;
class MonitorModel;

// One application in the dashboard's list: icon, name, the "Frozen" badge,
// memory and CPU, a bar of its memory against the largest listed one, and
// its one action (Freeze, Resume, or a lock that says why not). Everything
// it shows comes from its row data; it keeps nothing else.
class ApplicationRow : public QWidget {
    Q_OBJECT
public:
    ApplicationRow(MonitorModel& model, const ApplicationRowData& data, QWidget* parent = nullptr);
    ~ApplicationRow() override;

    const ApplicationRowData& rowData() const { return data_; }
    void setRowData(const ApplicationRowData& data);

    // A hairline under the row, indented past the icon; every row but the last.
    bool hasSeparator() const { return separator_; }
    void setSeparator(bool shown);

    ActionButton* freezeButton() const { return freeze_; }
    ActionButton* resumeButton() const { return resume_; }
    QLabel* lockLabel() const { return lock_; }

    // The context menu as it would open now; empty when no item applies.
    std::unique_ptr<QMenu> makeContextMenu();

    // Whether the row has stayed in its place on screen, with the same
    // action, for the last second. A pointer click on a row that has not
    // is dropped: it was aimed at whatever was there before. The keyboard
    // and assistive technologies name their target and are not held back.
    bool settled() const;
    static constexpr int kSettleMs = 1000;

    QSize sizeHint() const override;

    static constexpr int kHeight = 68;
    static constexpr int kSeparatorIndent = 56;

Q_SIGNALS:
    // The row's context menu opened or closed.
    void menuShown(bool shown);
    // One of the row's buttons took the keyboard focus.
    void focused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyData();
    bool drawsTheSame(const ApplicationRowData& a, const ApplicationRowData& b) const;
    void placeAction();
    void freezeNow();
    void resumeNow();
    void markChanged();

    MonitorModel& model_;
    ApplicationRowData data_;
    bool separator_ = false;
    ActionButton* freeze_;
    ActionButton* resume_;
    QLabel* lock_;
    QPointer<QMenu> menu_;   // the context menu while it is open
    QElapsedTimer changed_;  // since the row last moved or changed its action
};

}  // namespace tarnhalt
