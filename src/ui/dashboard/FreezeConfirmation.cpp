#include "ui/dashboard/FreezeConfirmation.h"

#include "core/MonitorModel.h"
#include "ui/dashboard/DashboardHeader.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace tarnhalt {
namespace {

constexpr int kMinimumTextWidth = 380;

// The question on screen, over whichever dashboard asks it: the program asks
// it once, however many dashboards are open.
QPointer<QMessageBox> gQuestion;

}  // namespace

FreezeConfirmation::FreezeConfirmation(MonitorModel& model, QWidget* host) : QObject(host), model_(model), host_(host)
{
    connect(&model_, &MonitorModel::pendingFreezeChanged, this, &FreezeConfirmation::sync);
}

FreezeConfirmation::~FreezeConfirmation()
{
    if (box_) {
        box_->disconnect(this);
        delete box_;
    }
}

QString FreezeConfirmation::title(const MonitorModel& model)
{
    const auto& pending = model.pendingFreeze();
    return QStringLiteral("Freeze ") + (pending ? pending->name : QStringLiteral("this application")) +
           QStringLiteral("?");
}

void FreezeConfirmation::sync()
{
    const bool pending = model_.pendingFreeze().has_value();
    if (box_) {
        box_->setWindowTitle(title(model_));
        box_->setText(title(model_));
        if (!pending || !host_->isVisible()) {
            // Answered elsewhere, or the dashboard closed under it.
            release();
            // Closing the dashboard dismisses the question.
            if (pending)
                model_.cancelFreeze();
        }
        return;
    }
    if (!pending || !host_->isVisible() || !asksHere())
        return;

    auto* box = new QMessageBox(host_->window());
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title(model_));
    box->setTextFormat(Qt::PlainText);  // the name comes from a desktop entry
    box->setText(title(model_));
    box->setInformativeText(QStringLiteral("Pausing this application does not release its memory. Downloads, "
                                           "messages and background tasks stop until you resume it."));
    box->setIconPixmap(Badge::pixmap(48, box->devicePixelRatioF()));
    // The heading in bold, and room for the sentence to run in two or three
    // lines rather than six.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setWeight(QFont::DemiBold);
        heading->setFont(bold);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(kMinimumTextWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    freeze_ = box->addButton(QStringLiteral("Freeze"), QMessageBox::AcceptRole);
    cancel_ = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(freeze_);
    box->setEscapeButton(cancel_);
    connect(box, &QMessageBox::finished, this, &FreezeConfirmation::finished);
    box_ = box;
    gQuestion = box;
    box->open();
}

bool FreezeConfirmation::asksHere() const
{
    if (gQuestion)
        return false;
    // The dashboard in front is where Freeze was pressed; with none in
    // front, the first dashboard to hear of it asks.
    const QWidget* front = QApplication::activeWindow();
    return !front || front == host_->window() || !front->findChild<FreezeConfirmation*>();
}

void FreezeConfirmation::release()
{
    QMessageBox* box = box_;
    box->disconnect(this);
    box_ = nullptr;
    if (gQuestion == box)
        gQuestion = nullptr;
    if (box->isVisible())
        box->close();
    box->deleteLater();
}

void FreezeConfirmation::finished()
{
    if (!box_)
        return;
    const bool confirmed = box_->clickedButton() == freeze_;
    release();
    if (confirmed)
        model_.confirmFreeze();
    else
        model_.cancelFreeze();
}

}  // namespace tarnhalt
