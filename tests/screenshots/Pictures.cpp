/*
 * Supplies the light and dark looks, applies one to the whole application and saves a widget's
 * picture under a name that includes the look. A caller goes through looks(), applies each and
 * then passes the same one to savePicture, which uses it only for the file name.
 */
#include "screenshots/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>

namespace tarnhalt::screenshots {

// The list is built on the first call and kept, so the returned reference stays valid for later
// callers.
const std::vector<Look>& looks()
{
    static const std::vector<Look> all = [] {
        QPalette light = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();

        QPalette dark;
        const QColor window(0x242424), text(0xF2F2F2), base(0x1C1C1C), button(0x333333);
        // Setting a role without a group sets it for all groups, so the disabled colors further
        // down must come after these.
        dark.setColor(QPalette::Window, window);
        dark.setColor(QPalette::WindowText, text);
        dark.setColor(QPalette::Base, base);
        dark.setColor(QPalette::AlternateBase, QColor(0x2A2A2A));
        dark.setColor(QPalette::ToolTipBase, QColor(0x333333));
        dark.setColor(QPalette::ToolTipText, text);
        dark.setColor(QPalette::PlaceholderText, QColor(0xA3A3A3));
        dark.setColor(QPalette::Text, text);
        dark.setColor(QPalette::Button, button);
        dark.setColor(QPalette::ButtonText, text);
        dark.setColor(QPalette::BrightText, Qt::white);
        // The bevel shades follow the button color: its 51 per channel becomes about 76 here and
        // 34 for Dark.
        dark.setColor(QPalette::Light, button.lighter(150));
        dark.setColor(QPalette::Midlight, button.lighter(125));
        dark.setColor(QPalette::Mid, button.darker(120));
        dark.setColor(QPalette::Dark, button.darker(150));
        dark.setColor(QPalette::Shadow, Qt::black);
        dark.setColor(QPalette::Highlight, QColor(0x3584E4));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::Link, QColor(0x78AEED));
        dark.setColor(QPalette::LinkVisited, QColor(0xC061CB));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(QPalette::Disabled, role, QColor(0x7A7A7A));
        dark.setColor(QPalette::Disabled, QPalette::Button, window);
        return std::vector<Look>{{"light", light}, {"dark", dark}};
    }();
    return all;
}

void applyLook(const Look& look)
{
    // Application-wide, so the look stays in force until the next call.
    QApplication::setPalette(look.palette);
}

bool savePicture(QWidget& widget, const QString& folder, const QString& name, const Look& look)
{
    // "dashboard" in the dark look becomes "dashboard-dark.png".
    const QString file = QDir(folder).filePath(name + u'-' + QString::fromLatin1(look.name) + ".png");
    QPixmap picture = widget.grab();
    // The format follows from the file's suffix. The folder is not created here, so a missing one
    // ends in this branch.
    if (picture.isNull() || !picture.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
        return false;
    }
    // Saved paths go to standard output and failures to standard error, so the two can be told
    // apart.
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace tarnhalt::screenshots
