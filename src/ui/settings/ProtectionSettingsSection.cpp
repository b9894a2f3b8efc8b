/*
 * Shows a fixed note on what is protected and, below it, one row per application the user
 * protected. Every protectedAppsChanged signal rebuilds these rows from the settings, and
 * protectedRows_ remembers them for the next rebuild. A Remove button calls the model and leaves
 * its own row alone; the row goes when the signal arrives.
 */
#include "ui/settings/ProtectionSettingsSection.h"

#include "core/MonitorModel.h"
#include "ui/settings/SettingsRows.h"

#include <QPushButton>

namespace tarnhalt {

ProtectionSettingsSection::ProtectionSettingsSection(MonitorModel& model, QWidget* parent)
    : FormSection(QStringLiteral("Protection"), parent), model_(model)
{
    group()->addRow(makeNoteRow(QStringLiteral("Always protected: Tarnhalt, the desktop shell, the display server, "
                                               "the session's services and other essential system processes. "
                                               "Root-owned processes are left alone."),
                                QStringLiteral("protectionNote"), group()));
    protectedEmpty_ = makeNoteRow(QStringLiteral("No extra applications are protected. Use an application's menu in "
                                                 "the dashboard to add one."),
                                  QStringLiteral("protectedEmpty"), group());
    group()->addRow(protectedEmpty_);

    connect(&model_.settings(), &AppSettings::protectedAppsChanged, this,
            &ProtectionSettingsSection::showProtectedApps);
    showProtectedApps();
}

void ProtectionSettingsSection::showProtectedApps()
{
    for (QWidget* row : std::as_const(protectedRows_)) {
        // The row may hold the Remove button being clicked right now.
        row->hide();
        // Deleting the button at once would destroy the sender while its clicked signal is still
        // being delivered.
        row->deleteLater();
    }
    protectedRows_.clear();

    FormGroup* box = group();
    const QList<ProtectedApp>& apps = model_.settings().protectedApps();
    protectedEmpty_->setVisible(apps.isEmpty());
    // Old rows still count until they are deleted. With two notes and two old rows the new ones
    // start at index 4, and move up to 2 once the old ones are gone.
    int index = box->rowCount();
    for (const ProtectedApp& app : apps) {
        QPushButton* remove = makeButton(QStringLiteral("Remove"));
        // Set before makeLabelledRow(), which would otherwise name the button after the
        // application alone.
        remove->setAccessibleName(QStringLiteral("Remove ") + app.name);
        QWidget* row = makeLabelledRow(app.name, remove, box);
        row->setObjectName(QStringLiteral("protectedRow"));
        const QString bundleID = app.bundleID;
        // The lambda holds its own copy of the ID, as the list entry may be gone by the time of
        // the click.
        connect(remove, &QPushButton::clicked, this, [this, bundleID] { model_.unprotect(bundleID); });
        box->insertRow(index++, row);
        protectedRows_.append(row);
    }
    box->update();
}

}  // namespace tarnhalt
