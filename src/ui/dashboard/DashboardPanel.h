#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QWindow;

namespace tarnhalt {

class DashboardView;
class MonitorModel;

// The dashboard in a frameless panel that hangs from the tray icon, or opens
// at the pointer when the tray does not say where its icon is. It closes on
// Escape, when the keyboard focus leaves it for another program or another
// window of Tarnhalt (its own menus and dialogs do not count), or when the
// tray asks again. Its view counts itself as a dashboard observer.
class DashboardPanel : public QWidget {
    Q_OBJECT
public:
    explicit DashboardPanel(MonitorModel& model, QWidget* parent = nullptr);

    // Opens below the anchor (the icon, or a point at the pointer), or
    // above it when there is no room below, inside the anchor's screen.
    void openAt(const QRect& anchor);
    // Whether it closed itself so recently that the click on the icon which
    // is arriving now was the click that took the focus away.
    bool justClosed() const;

    DashboardView* view() const { return view_; }
    QRect anchor() const { return anchor_; }

    // Where a panel of `size` goes for `anchor` inside `area`.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToContent();
    void focusMoved(QWindow* focus);
    bool ownsWindow(const QWindow* window) const;

    DashboardView* view_ = nullptr;
    QRect anchor_;
    bool hadFocus_ = false;
    // How often this opening may still put the panel back where it belongs
    // after the window manager placed it elsewhere.
    int corrections_ = 0;
    void keepInPlace();
    QElapsedTimer closedByFocus_;
};

}  // namespace tarnhalt
