#include "render/PictureLoader.h"

#include <QImageReader>
#include <QPainter>

QImage loadPicture(const QString& path, const QSize& targetPixels)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    const QSize source = reader.size();
    if (targetPixels.isValid() && source.isValid() &&
        (source.width() > targetPixels.width() || source.height() > targetPixels.height()))
        reader.setScaledSize(source.boundedTo(targetPixels).expandedTo(QSize(1, 1)));
    const QImage picture = reader.read();
    if (!picture.hasAlphaChannel())
        return picture;
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, picture);
    return onWhite;
}
