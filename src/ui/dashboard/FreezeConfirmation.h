#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>

namespace tarnhalt {

class MonitorModel;

// The question before the first freeze ever, shown while the model holds a
// pending freeze and the dashboard is on screen. "Freeze" confirms it;
// "Cancel", Escape, closing the dialog and closing the dashboard cancel it.
// With several dashboards on screen, only one asks: the one in front.
class FreezeConfirmation : public QObject {
    Q_OBJECT
public:
    FreezeConfirmation(MonitorModel& model, QWidget* host);
    ~FreezeConfirmation() override;

    QMessageBox* dialog() const { return box_; }
    QPushButton* freezeButton() const { return freeze_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Opens, retitles or closes the dialog to match the model.
    void sync();

    static QString title(const MonitorModel& model);

private:
    bool asksHere() const;
    // Closes the dialog without answering the model.
    void release();
    void finished();

    MonitorModel& model_;
    QWidget* host_;
    QPointer<QMessageBox> box_;
    QPointer<QPushButton> freeze_;
    QPointer<QPushButton> cancel_;
};

}  // namespace tarnhalt
