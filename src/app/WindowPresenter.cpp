#include "app/WindowPresenter.h"

#include "core/MonitorModel.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/settings/SettingsView.h"
#include "ui/tray/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tarnhalt {
namespace {

// A top-level window holding one view edge to edge.
QWidget* makeWindow(QWidget* content, const QString& title)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(window);
    layout->addWidget(content);
    return window;
}

// The stand-alone dashboard: a window that never resizes, with the view at
// its top, as high as its content up to the window's height. Where the
// content is taller, the view's list gives up rows and scrolls, so that
// everything else stays whole and the view keeps its full width.
class DashboardWindow : public QWidget {
public:
    DashboardWindow(MonitorModel& model, QSize size)
        : QWidget(nullptr, Qt::Window), view_(new DashboardView(model, this))
    {
        setWindowTitle(QStringLiteral("Tarnhalt"));
        // Titled, closable and minimisable, never resized.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        setFixedSize(size);
        view_->installEventFilter(this);
        place();
        // As the panel does: Escape puts the dashboard away.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
    }

    DashboardView* view() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place()
    {
        const int wanted = view_->hasHeightForWidth() ? view_->heightForWidth(width()) : view_->sizeHint().height();
        view_->setGeometry(0, 0, width(), std::min(wanted, height()));
    }

    DashboardView* view_;
};

// Centres the window on the screen the user is working on, then brings it
// to the front with the keyboard focus.
void present(QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// Whether a window on screen has to appear anew to come to the front. Where
// the compositor stacks the windows (see canPlaceWindows) it may refuse to
// raise one, but it puts a window that appears in front. One with the
// keyboard focus is in front already (the focus, not the compositor's
// "activated" state, which may arrive later), unless another window of the
// program appeared after it: on a busy machine the focus may not have moved
// there yet. One under a question stays: hiding it would close the question.
bool mustReappear(const QWidget* window, const QWidget* shownLast)
{
    const bool behindOurOwn = shownLast && shownLast != window && shownLast->isVisible();
    return window->isVisible() && !canPlaceWindows() && (QApplication::activeWindow() != window || behindOurOwn) &&
           !QApplication::activeModalWidget();
}

}  // namespace

WindowPresenter::WindowPresenter(MonitorModel& model, QObject* parent) : QObject(parent), model_(model) {}

WindowPresenter::~WindowPresenter()
{
    // The windows' views hold the model: they go with the presenter.
    if (settings_) {
        settings_->removeEventFilter(this);
        delete settings_;
    }
    delete dashboard_;
    for (const QPointer<QWidget>& window : retired_)
        delete window;
}

void WindowPresenter::showSettings()
{
    if (!settings_) {
        settings_ = makeWindow(new SettingsView(model_), QStringLiteral("Tarnhalt Settings"));
        settings_->resize(560, 680);
        settings_->setMinimumSize(500, 480);
        settings_->installEventFilter(this);
    }
    // Before it is counted: hiding it counts it gone.
    if (mustReappear(settings_, shownLast_))
        settings_->hide();
    if (!isShowing_) {
        isShowing_ = true;
        model_.settingsAppeared();
    }
    present(settings_);
    shownLast_ = settings_;
}

void WindowPresenter::showDashboard()
{
    auto* window = new DashboardWindow(model_, QSize(420, 640));
    connect(window->view(), &DashboardView::settingsRequested, this, &WindowPresenter::showSettings);
    present(window);
    shownLast_ = window;
    if (dashboard_) {
        // Hidden first, so its view stops counting as an observer at once;
        // deleted later, as it may be the window a dialog is running over.
        dashboard_->hide();
        dashboard_->deleteLater();
        std::erase_if(retired_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        retired_.push_back(dashboard_);
    }
    dashboard_ = window;
}

void WindowPresenter::activateDashboard()
{
    if (canPlaceWindows() || !dashboard_) {
        showDashboard();
        return;
    }
    if (mustReappear(dashboard_, shownLast_))
        dashboard_->hide();
    shownLast_ = dashboard_;
    if (dashboard_->isVisible()) {
        // In front already, or under a question of its own.
        dashboard_->raise();
        dashboard_->activateWindow();
        return;
    }
    present(dashboard_);
}

bool WindowPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the window hides it; a minimised window stays counted.
    if (watched == settings_ && event->type() == QEvent::Hide && !event->spontaneous() && isShowing_) {
        isShowing_ = false;
        model_.settingsDisappeared();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarnhalt
