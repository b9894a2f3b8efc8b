// The tray icons at 1x and 2x, alone and on a light and a dark panel, each
// in the text colour such a panel names (Adwaita's light and dark).
#include "screenshots/ScreenshotRegistry.h"
#include "ui/tray/MenuBarIcon.h"

#include <QDir>
#include <QPainter>

namespace {

using tarnhalt::MenuBarIcon;

struct Panel {
    const char* name;
    QColor background;
    QColor text;
};

const Panel kPanels[] = {
    {"light", QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36)},
    {"dark", QColor(0x2b, 0x2b, 0x2b), QColor(0xee, 0xee, 0xec)},
};

// A strip of panel with the icon centred in a 24 px cell at each scale.
QImage onPanel(const MenuBarIcon& icon, const Panel& panel)
{
    const int cell = 24;
    QImage strip(cell * 3, cell * 2, QImage::Format_ARGB32_Premultiplied);
    strip.fill(panel.background);
    QPainter p(&strip);
    const QImage one = icon.image(1, panel.text);
    p.drawImage(QPoint((cell - one.width()) / 2, (cell - one.height()) / 2), one);
    const QImage two = icon.image(2, panel.text);
    p.drawImage(QPoint(cell + (cell * 2 - two.width()) / 2, (cell * 2 - two.height()) / 2), two);
    return strip;
}

bool renderTrayIcons(const QString& folder)
{
    bool ok = true;
    for (bool frozen : {false, true}) {
        const MenuBarIcon icon{frozen};
        // In the drawing's own colour: the stored renditions.
        for (int scale : {1, 2})
            ok = icon.image(scale, QColor(0x2e, 0x34, 0x36))
                     .save(QDir(folder).filePath(icon.imageName() + QStringLiteral("@%1x.png").arg(scale))) &&
                 ok;
        for (const Panel& panel : kPanels)
            ok = onPanel(icon, panel).save(QDir(folder).filePath(icon.imageName() + "-" + panel.name + ".png")) && ok;
    }
    return ok;
}

const tarnhalt::screenshots::Register trayIcons("tray-icons", renderTrayIcons);

}  // namespace
