#pragma once

#include "ui/ApplicationRowData.h"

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

    QSize sizeHint() const override;

    static constexpr int kHeight = 68;
    static constexpr int kSeparatorIndent = 56;

protected:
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

    MonitorModel& model_;
    ApplicationRowData data_;
    bool separator_ = false;
    ActionButton* freeze_;
    ActionButton* resume_;
    QLabel* lock_;
};

}  // namespace tarnhalt
