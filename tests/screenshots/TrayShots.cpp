// The tray icons at 1x and 2x, alone and on a light and a dark panel.
#include "screenshots/ScreenshotRegistry.h"
#include "ui/MenuBarIcon.h"

#include <QDir>
#include <QPainter>

namespace {

using tarnhalt::MenuBarIcon;

// A strip of panel with the icon centred in a 24 px cell at each scale.
QImage onPanel(const MenuBarIcon& icon, const QColor& panel)
{
    const int cell = 24;
    QImage strip(cell * 3, cell * 2, QImage::Format_ARGB32_Premultiplied);
    strip.fill(panel);
    QPainter p(&strip);
    const QImage one = icon.image(1);
    p.drawImage(QPoint((cell - one.width()) / 2, (cell - one.height()) / 2), one);
    const QImage two = icon.image(2);
    p.drawImage(QPoint(cell + (cell * 2 - two.width()) / 2, (cell * 2 - two.height()) / 2), two);
    return strip;
}

bool renderTrayIcons(const QString& folder)
{
    bool ok = true;
    for (bool frozen : {false, true}) {
        const MenuBarIcon icon{frozen};
        for (int scale : {1, 2})
            ok = icon.image(scale).save(
                     QDir(folder).filePath(icon.imageName() + QStringLiteral("@%1x.png").arg(scale))) &&
                 ok;
        ok = onPanel(icon, QColor(0xf3, 0xf3, 0xf3)).save(QDir(folder).filePath(icon.imageName() + "-light.png")) && ok;
        ok = onPanel(icon, QColor(0x2b, 0x2b, 0x2b)).save(QDir(folder).filePath(icon.imageName() + "-dark.png")) && ok;
    }
    return ok;
}

const tarnhalt::screenshots::Register trayIcons("tray-icons", renderTrayIcons);

}  // namespace
