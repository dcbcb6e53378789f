/*
 * Converts pictures to three-byte blue, green, red pixels with zeroed row padding, averages each
 * channel, and rewrites pixels through lookup tables. mapChannels and mapGrey share one walk that
 * moves source and destination rows together, so both pictures must have the same size and format;
 * Q_ASSERT checks this only in debug builds.
 */
#include "imaging/BgrPixels.h"

#include <algorithm>

namespace BgrPixels
{
namespace
{

// Runs every pixel of source through rule(from, to), writing the same place of
// destination; the padding bytes of a row are left as they are.
template <typename PixelRule> void mapPixels(const QImage& source, QImage& destination, PixelRule rule)
{
    Q_ASSERT(source.format() == Format && destination.format() == Format);
    Q_ASSERT(source.size() == destination.size());
    const int width = source.width();
    // One stride serves both pictures, since the same format and width give the same row length.
    const qsizetype stride = source.bytesPerLine();
    const uchar* sourceRow = source.constBits();
    uchar* destinationRow = destination.bits(); // detaches once, not per row
    for (int row = 0; row < source.height(); ++row, sourceRow += stride, destinationRow += stride) {
        const uchar* from = sourceRow;
        uchar* to = destinationRow;
        for (int column = 0; column < width; ++column, from += 3, to += 3)
            rule(from, to);
    }
}

} // namespace

QImage fromImage(const QImage& image)
{
    QImage pixels = image.convertToFormat(Format);
    // Padding bytes hold whatever the conversion left; make them 0, as a bitmap's are.
    const qsizetype pixelBytes = qsizetype(pixels.width()) * 3;
    const qsizetype padding = pixels.bytesPerLine() - pixelBytes;
    if (padding > 0) {
        for (int row = 0; row < pixels.height(); ++row)
            std::fill_n(pixels.scanLine(row) + pixelBytes, padding, uchar(0));
    }
    return pixels;
}

ChannelMeans means(const QImage& pixels)
{
    std::uint64_t blue = 0;
    std::uint64_t green = 0;
    std::uint64_t red = 0;
    for (int row = 0; row < pixels.height(); ++row) {
        const uchar* pixel = pixels.constScanLine(row);
        for (int column = 0; column < pixels.width(); ++column, pixel += 3) {
            blue += pixel[0];
            green += pixel[1];
            red += pixel[2];
        }
    }
    ChannelMeans result;
    // An empty picture keeps all three means at 0 with a count of 0, so nothing is divided by
    // zero.
    result.pixelCount = std::int64_t(pixels.width()) * pixels.height();
    if (result.pixelCount > 0) {
        const auto count = static_cast<double>(result.pixelCount);
        // The cast cuts the fraction off: a sum of 1000 over 3 pixels gives 333.
        result.blue = static_cast<int>(static_cast<double>(blue) / count);
        result.green = static_cast<int>(static_cast<double>(green) / count);
        result.red = static_cast<int>(static_cast<double>(red) / count);
    }
    return result;
}

void mapChannels(const QImage& source, QImage& destination, const ChannelTables& tables)
{
    mapPixels(source, destination, [&tables](const uchar* from, uchar* to) {
        to[0] = tables.blue[from[0]];
        to[1] = tables.green[from[1]];
        to[2] = tables.red[from[2]];
    });
}

void mapGrey(const QImage& source, QImage& destination, const GreyTable& table)
{
    mapPixels(source, destination, [&table](const uchar* from, uchar* to) {
        // The index is the channel sum, 0..765, which is exactly the range GreyTable covers.
        const std::uint8_t grey = table[from[0] + from[1] + from[2]];
        to[0] = grey;
        to[1] = grey;
        to[2] = grey;
    });
}

} // namespace BgrPixels
