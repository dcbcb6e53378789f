#include "render/PictureLoader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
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
// What rows missing from a picture file show: mid grey, as JPEG decodes missing blocks.
constexpr QRgb MissingRowsGrey = 0xff808080;

QString notOrdinaryPicture()
{
    return QStringLiteral("文件不是普通文件（可能是管道或设备），不能作为图片读取");
}
} // namespace

bool pictureFitsInMemory(const QSize& pixels)
{
    return qint64(pixels.width()) * pixels.height() * 4 <= qint64(pictureMemoryMegabytes()) * 1024 * 1024;
}

Result<std::unique_ptr<QFile>> openPictureFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(QStringLiteral("文件不存在"));
    if (!info.isFile())
        return failure(notOrdinaryPicture());
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return failure(QStringLiteral("文件无法打开：") + qt_error_string(errno));
    struct stat status;
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return failure(notOrdinaryPicture());
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return failure(QStringLiteral("文件无法打开：") + file->errorString());
    }
    return file;
}

QByteArray pictureFormat(const QString& path)
{
    const Result<std::unique_ptr<QFile>> file = openPictureFile(path);
    return file ? QImageReader(file->get()).format() : QByteArray();
}

QImage loadPicture(const QString& path, const QSize& targetPixels)
{
    if (path.isEmpty())
        return {};
    const Result<std::unique_ptr<QFile>> file = openPictureFile(path);
    if (!file)
        return {};
    QImageReader::setAllocationLimit(pictureMemoryMegabytes());
    QImageReader reader(file->get());
    const QSize source = reader.size();
    if (targetPixels.isValid() && source.isValid() &&
        (source.width() > targetPixels.width() || source.height() > targetPixels.height()))
        reader.setScaledSize(source.boundedTo(targetPixels).expandedTo(QSize(1, 1)));
    // Rows a file cut short never delivers stay as laid down here: a decoder that fills
    // only what it reads (BMP) would otherwise leave them holding whatever the memory held
    // before. A decoder that scales while it decodes makes its own image, and JPEG's gives
    // missing blocks this same grey itself.
    QImage picture;
    const bool decodesScaled =
        reader.supportsOption(QImageIOHandler::ScaledSize) && reader.scaledSize().isValid();
    if (!decodesScaled && source.isValid() && pictureFitsInMemory(source) &&
        reader.imageFormat() != QImage::Format_Invalid) {
        picture = QImage(source, reader.imageFormat());
        picture.fill(MissingRowsGrey);
    }
    if (!reader.read(&picture))
        return {};
    if (!picture.hasAlphaChannel())
        return picture;
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, picture);
    return onWhite;
}
