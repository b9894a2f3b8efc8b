/*
 * Fills the group of the About form section with its rows, top to bottom in the order they are
 * added. The content is fixed at construction: nothing here listens to the model, which is used
 * just to quit. The two controls act through lambdas tied to the section, so those connections end
 * when it is destroyed.
 */
#include "ui/settings/AboutSettingsSection.h"

#include "base/AppIdentity.h"
#include "core/MonitorModel.h"
#include "ui/settings/SettingsRows.h"
#include "ui/widgets/LinkButton.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnhalt {
namespace {

// The page of the home-page link as it is shown: host and path, no scheme.
QString linkText(const QUrl& url)
{
    const QString path = url.path();
    // A bare "/" adds nothing to read, so the host stands alone; a path such as "/app" is appended
    // to it.
    if (path.isEmpty() || path == QLatin1String("/"))
        return url.host();
    return url.host() + path;
}

}  // namespace

AboutSettingsSection::AboutSettingsSection(MonitorModel& model, QWidget* parent)
    : FormSection(QStringLiteral("About"), parent)
{
    FormGroup* box = group();

    QWidget* tagline = makeRow(box);
    QLabel* taglineText = makePlainLabel(QStringLiteral("Take control of your computer's memory."), tagline);
    taglineText->setObjectName(QStringLiteral("tagline"));
    taglineText->setWordWrap(true);
    tagline->layout()->addWidget(taglineText);
    box->addRow(tagline);

    QLabel* version = makeValueLabel();
    version->setText(QString::fromLatin1(kVersion));
    version->setObjectName(QStringLiteral("version"));
    box->addRow(makeLabelledRow(QStringLiteral("Version"), version, box));

    const QUrl homePage(QStringLiteral(TARNHALT_HOMEPAGE_URL));
    auto* link = new LinkButton(linkText(homePage));
    link->setObjectName(QStringLiteral("homePage"));
    link->setToolTip(homePage.toString());
    box->addRow(makeLabelledRow(QStringLiteral("Home page"), link, box));
    // The URL is captured by value because the local variable is gone by the time of a click.
    connect(link, &LinkButton::clicked, this, [homePage] { QDesktopServices::openUrl(homePage); });

    box->addRow(makeNoteRow(QStringLiteral("Freezing pauses an app. It does not release its memory. Downloads, "
                                           "messages and background tasks stop until you resume. Quitting Tarnhalt "
                                           "resumes everything it paused."),
                            QStringLiteral("freezingNote"), box));

    QWidget* quitRow = makeRow(box);
    // The stretch after the button takes up the spare width, so the button does not spread across
    // the row.
    auto* quitLayout = new QHBoxLayout;
    QPushButton* quit = makeButton(QStringLiteral("Quit Tarnhalt"), quitRow);
    quit->setObjectName(QStringLiteral("quit"));
    quitLayout->addWidget(quit);
    quitLayout->addStretch(1);
    static_cast<QVBoxLayout*>(quitRow->layout())->addLayout(quitLayout);
    box->addRow(quitRow);
    // Refers to the caller's model, which must live as long as the section.
    connect(quit, &QPushButton::clicked, this, [&model] { model.quit(); });
}

}  // namespace tarnhalt
