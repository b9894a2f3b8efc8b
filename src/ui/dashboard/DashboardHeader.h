#pragma once

#include <QWidget>

class QMenu;

namespace tarnhalt {

class MonitorModel;
class SymbolButton;
class ToneLabel;

// The program's badge: a rounded square in the accent gradient with a
// white snowflake.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(int side, QWidget* parent = nullptr);
    // The badge as an image, for the confirmation dialog.
    static QPixmap pixmap(int side, double devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Badge, title, the frozen count, the maker line, and the menu with
// "Settings…" and "Quit Tarnhalt".
class DashboardHeader : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHeader(MonitorModel& model, QWidget* parent = nullptr);

    ToneLabel* frozenLabel() const { return frozen_; }
    SymbolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }

Q_SIGNALS:
    // "Settings…" was chosen; whoever shows the windows opens them.
    void settingsRequested();

private:
    void refresh();

    MonitorModel& model_;
    ToneLabel* frozen_;
    SymbolButton* menuButton_;
    QMenu* menu_;
};

}  // namespace tarnhalt
