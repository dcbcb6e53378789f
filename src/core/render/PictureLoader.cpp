#include "render/PictureLoader.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace
{
// A quarter of the physical memory, in megabytes, at least Qt's own 128.
int pictureMemoryMegabytes()
{
    static const int megabytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        const qint64 quarter = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize / 4 / (1024 * 1024) : 0;
        return int(std::clamp<qint64>(quarter, 128, std::numeric_limits<int>::max()));
    }();
    return megabytes;
}
} // namespace

bool pictureFitsInMemory(const QSize& pixels)
{
    return qint64(pixels.width()) * pixels.height() * 4 <= qint64(pictureMemoryMegabytes()) * 1024 * 1024;
}

QImage loadPicture(const QString& path, const QSize& targetPixels)
{
    if (path.isEmpty())
        return {};
    QImageReader::setAllocationLimit(pictureMemoryMegabytes());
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
