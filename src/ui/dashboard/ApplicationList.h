#pragma once

#include <QSet>
#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tarnhalt {

class ApplicationListModel;
class ApplicationRow;
class MonitorModel;

// The dashboard's list region: one row widget per visible application, kept
// in step with the list model row by row (a row widget lives as long as its
// application stays listed), in a scrolling area as high as the rows up to
// 380, which may give up height down to one row when its host is short of
// room; or one line of text when nothing is listed. While the pointer is
// over the list or a row's menu is open, the rows keep their places (their
// figures still change) so that nothing slides under the pointer; they
// take their sorted places once it leaves.
class ApplicationList : public QWidget {
    Q_OBJECT
public:
    ApplicationList(MonitorModel& model, QWidget* parent = nullptr);

    ApplicationListModel& listModel() const { return *list_; }
    const std::vector<ApplicationRow*>& rows() const { return rows_; }
    ApplicationRow* rowFor(const QString& id) const;
    QScrollArea* scrollArea() const { return scroll_; }
    QLabel* emptyLabel() const { return empty_; }

    QSize sizeHint() const override;

    static constexpr int kMaxHeight = 380;
    static constexpr int kEmptyMinHeight = 88;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void moveRows(int start, int end, int destination);
    void changeRows(int first, int last);
    void rebuild();
    void relayout();
    void orderTabs();
    int preferredHeight() const;
    void setPointerInside(bool inside);
    void rowMenuShown(ApplicationRow* row, bool shown);
    void updateHold();

    MonitorModel& model_;
    ApplicationListModel* list_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* rowsLayout_;
    QLabel* empty_;
    std::vector<ApplicationRow*> rows_;
    bool pointerInside_ = false;
    QSet<ApplicationRow*> menuRows_;  // rows whose context menu is open
};

}  // namespace tarnhalt
