#pragma once

#include "ui/dashboard/ApplicationRowData.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

namespace tarnhalt {

// Where everything in one application row goes, for its data and size:
// the icon on the left; on the first line the name (elided to fit), the
// "Frozen" badge, memory and CPU; on the second the memory bar and the action.
struct ApplicationRowLayout {
    static ApplicationRowLayout compute(const ApplicationRowData& data, QSize size);

    static QFont nameFont();
    static QFont figureFont();
    static QFont badgeFont();

    // Where the name, the bar and the separator start.
    static constexpr int kTextColumn = 56;

    QRect icon;
    int baseline = 0;
    QString name;
    QPoint namePos;
    QString badgeText;  // empty when the application is not frozen
    QRectF badge;
    QPoint badgeTextPos;
    QPoint memoryPos;
    QString memory;
    QPoint cpuPos;
    QString cpu;
    QRectF track;
    QRect action;
};

}  // namespace tarnhalt
