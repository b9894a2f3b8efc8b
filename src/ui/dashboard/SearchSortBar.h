#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace tarnhalt {

class MonitorModel;

// The search field and the sort menu, bound to the model's query and order.
class SearchSortBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchSortBar(MonitorModel& model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QComboBox* sortMenu() const { return sort_; }

private:
    void refresh();

    MonitorModel& model_;
    QLineEdit* search_;
    QComboBox* sort_;
};

}  // namespace tarnhalt
