/*
 * Decides whether a picture file can be drawn in full before it is decoded. loadWholePicture opens
 * the file through openPictureFile and reads its format. It then refuses an announced size that
 * does not fit in memory and checks, per format, that the file holds all its data; only then does
 * it decode with loadPicture. pictureProblem runs the same chain and keeps only the reason, and
 * unprintablePictures collects those reasons over the report's four slots.
 */
#include "render/PictureCheck.h"

#include "render/PictureLoader.h"
#include "shared/ReportRecord.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace
{

// The bytes an uncompressed BMP needs for the pixel rows its header announces.
bool bmpIsWhole(QFile& file)
{
    // 34 bytes reach through the compression field read at offset 30; a shorter file cannot hold
    // that header and is reported as incomplete.
    const QByteArray header = file.read(34);
    if (header.size() < 34)
        return false;
    const auto at = [&header](int offset) { return qFromLittleEndian<quint32>(header.constData() + offset); };
    const quint64 pixelsFrom = at(10);
    const quint64 width = at(18);
    const qint32 height = qint32(at(22));
    const quint64 bits = qFromLittleEndian<quint16>(header.constData() + 28);
    const quint32 compression = at(30);
    if (compression != 0 && compression != 3) // run-length coded: the decoder checks
        return true;
    // Each pixel row is padded to a multiple of 4 bytes: 3 pixels at 24 bits take (72 + 31) / 32 *
    // 4 = 12 bytes. A negative height marks rows stored top-down, so its magnitude is used.
    const quint64 rowBytes = (width * bits + 31) / 32 * 4;
    const quint64 rows = quint64(height < 0 ? -qint64(height) : qint64(height));
    return quint64(file.size()) >= pixelsFrom + rowBytes * rows;
}

// A JPEG ends with its end-of-image marker, which cannot occur inside the coded data;
// a few bytes of padding after it are allowed.
bool jpegIsWhole(QFile& file)
{
    // Only the last 64 bytes are searched, or the whole file when it is shorter.
    file.seek(qMax<qint64>(0, file.size() - 64));
    return file.readAll().contains("\xFF\xD9");
}

// A PNG ends with its IEND chunk.
bool pngIsWhole(QFile& file)
{
    file.seek(qMax<qint64>(0, file.size() - 12));
    return file.readAll().contains("IEND");
}

bool isWhole(QFile& file, const QByteArray& format)
{
    if (format == "bmp")
        return bmpIsWhole(file);
    if (format == "jpeg" || format == "jpg")
        return jpegIsWhole(file);
    if (format == "png")
        return pngIsWhole(file);
    // Other formats have no check here and pass.
    return true;
}

} // namespace

QString pictureProblem(const QString& path)
{
    // A 64 × 64 target keeps this decode small; only whether it succeeds matters.
    const Result<QImage> picture = loadWholePicture(path, QSize(64, 64));
    return picture ? QString() : picture.error();
}

Result<QImage> loadWholePicture(const QString& path, const QSize& targetPixels)
{
    const Result<std::unique_ptr<QFile>> file = openPictureFile(path);
    if (!file)
        return failure(file.error());
    const QByteArray format = QImageReader(file->get()).format();
    if (format.isEmpty())
        return failure(QStringLiteral("文件不是可用的图片"));
    // Told before decoding: the decoder refuses such a picture as no picture at all.
    if (!(*file)->seek(0))
        return failure(QStringLiteral("文件无法读取"));
    if (const QSize pixels = QImageReader(file->get()).size();
        pixels.isValid() && !pictureFitsInMemory(pixels))
        return failure(QStringLiteral("图片太大（%1×%2 像素），超出本机可用的内存")
                           .arg(pixels.width())
                           .arg(pixels.height()));
    // The readers before have moved the file position, and bmpIsWhole reads the header from
    // wherever the file stands, so it is rewound first.
    if (!(*file)->seek(0) || !isWhole(**file, format))
        return failure(QStringLiteral("图片文件不完整，可能没有写完或已经损坏"));
    QImage picture = loadPicture(path, targetPixels);
    if (picture.isNull())
        return failure(QStringLiteral("文件不是可用的图片"));
    return picture;
}

QString unprintableLine(int slot, const QString& path, const QString& reason)
{
    return QStringLiteral("图片%1：%2（%3）").arg(slot).arg(QDir::toNativeSeparators(path), reason);
}

QStringList unprintablePictures(const ReportRecord& report)
{
    QStringList lines;
    for (int slot = 1; slot <= 4; ++slot) {
        const QString& path = report.imagePath(slot);
        if (path.isEmpty())
            continue;
        if (const QString problem = pictureProblem(path); !problem.isEmpty())
            lines << unprintableLine(slot, path, problem);
    }
    return lines;
}
