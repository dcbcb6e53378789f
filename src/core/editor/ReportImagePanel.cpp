/*
 * Paints up to four report pictures into the quadrants of the editor's panel image, reporting
 * progress through setStatus. For each slot it checks the file with fileExistsOrWarn, loads it
 * scaled to its quadrant with loadPicture, and either draws it or blacks the quadrant and records
 * the slot for the closing status line.
 */
#include "editor/ReportImagePanel.h"

#include "render/PictureLoader.h"
#include "shared/ReportRecord.h"
#include "shell/DatabasePaths.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

void drawReportImages(QImage& panel, const ReportRecord& record, UserDialogs& dialogs,
                      const std::function<void(const QString&)>& setStatus)
{
    // Integer halves: a panel 801 wide gives 400, so the left quadrants are 400 wide and the right
    // ones 401.
    const int halfWidth = panel.width() / 2;
    const int halfHeight = panel.height() / 2;
    QStringList unreadable;
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int slot = 1; slot <= 4; ++slot) {
        const QString& path = record.imagePath(slot);
        if (!fileExistsOrWarn(path, dialogs))
            continue;
        setStatus(QStringLiteral("正在载入图片%1：").arg(slot) + path);
        // An odd pixel size gives the right or bottom quadrants the extra pixel.
        const bool right = (slot - 1) % 2 == 1;
        const bool bottom = slot > 2;
        // Example: slot 4 on an 801 × 601 panel is the rectangle at (400, 300), 401 × 301.
        const QRect quadrant(right ? halfWidth : 0, bottom ? halfHeight : 0,
                             right ? panel.width() - halfWidth : halfWidth,
                             bottom ? panel.height() - halfHeight : halfHeight);
        const QImage picture = loadPicture(path, quadrant.size());
        if (picture.isNull()) {
            // Whatever the quadrant showed before belongs to another file: blank it.
            painter.fillRect(quadrant, Qt::black);
            unreadable.append(QStringLiteral("图片%1（").arg(slot) + path + QStringLiteral("）"));
            continue;
        }
        painter.drawImage(quadrant, picture);
    }
    // Slots skipped for a missing file are not listed here; their message came from
    // fileExistsOrWarn.
    setStatus(unreadable.isEmpty() ? QStringLiteral("完成")
                                   : QStringLiteral("无法读取") + unreadable.join(QStringLiteral("、")) +
                                         QStringLiteral("，文件不是可用的图片"));
}
