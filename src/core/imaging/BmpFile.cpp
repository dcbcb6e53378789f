/*
 * Serialises a picture into an in-memory 24-bit BMP: a 14-byte file header and a 40-byte
 * information header, all fields little-endian, followed by the pixel rows from the bottom up,
 * each padded to four bytes.
 */
#include "imaging/BmpFile.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace
{
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

void put16(char*& at, quint16 value)
{
    qToLittleEndian(value, at);
    at += 2;
}

void put32(char*& at, quint32 value)
{
    qToLittleEndian(value, at);
    at += 4;
}
} // namespace

Result<QByteArray> encodeBmp24(const QImage& picture)
{
    if (picture.isNull())
        return failure(QStringLiteral("没有图片可以保存"));
    const QImage pixels = picture.convertToFormat(QImage::Format_BGR888);
    // Rows are rounded up to a multiple of four bytes: a width of 10 gives 30 bytes, padded to 32.
    const qint64 rowBytes = (qint64(pixels.width()) * 3 + 3) / 4 * 4;
    const qint64 imageBytes = rowBytes * pixels.height();
    const qint64 fileBytes = kFileHeaderSize + kInfoHeaderSize + imageBytes;
    // The file size field is 32 bits, so anything beyond qint32's maximum is refused; a conversion
    // that yields a null image is refused too.
    if (pixels.isNull() || fileBytes > std::numeric_limits<qint32>::max())
        return failure(QStringLiteral("图片太大，无法保存为位图文件"));

    // The buffer starts zeroed, so the row padding needs no writes.
    QByteArray file(fileBytes, '\0');
    char* at = file.data();
    put16(at, 0x4D42); // "BM"
    put32(at, quint32(fileBytes));
    put32(at, 0); // reserved
    put32(at, kFileHeaderSize + kInfoHeaderSize);
    put32(at, kInfoHeaderSize);
    put32(at, quint32(pixels.width()));
    put32(at, quint32(pixels.height())); // positive: bottom-up rows
    put16(at, 1);                        // planes
    put16(at, 24);                       // bits per pixel
    put32(at, 0);                        // no compression
    put32(at, quint32(imageBytes));
    put32(at, 3780); // 96 dpi in pixels per metre
    put32(at, 3780);
    put32(at, 0); // no palette
    put32(at, 0);
    for (int y = pixels.height() - 1; y >= 0; --y) {
        std::memcpy(at, pixels.constScanLine(y), size_t(pixels.width()) * 3);
        at += rowBytes; // the padding stays zero
    }
    return file;
}
