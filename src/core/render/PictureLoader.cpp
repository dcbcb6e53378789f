#include "render/PictureLoader.h"

#include <QImageReader>

QImage loadPicture(const QString& path, const QSize& targetPixels)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    const QSize source = reader.size();
    if (targetPixels.isValid() && source.isValid() &&
        (source.width() > targetPixels.width() || source.height() > targetPixels.height()))
        reader.setScaledSize(source.boundedTo(targetPixels).expandedTo(QSize(1, 1)));
    return reader.read();
}
