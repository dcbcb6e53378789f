#pragma once

#include "imaging/AdjustmentRules.h"

#include <QImage>

// Pictures held as rows of blue, green, red bytes, each row padded to a multiple of four
// bytes (QImage::Format_BGR888). Every rule treats each pixel by itself and writes it to
// the same place; padding bytes are never read as pixels nor written.
namespace BgrPixels
{

inline constexpr QImage::Format Format = QImage::Format_BGR888;

// The picture in that layout; palette, 16- and 32-bit pictures are converted (an alpha
// channel is dropped).
QImage fromImage(const QImage& image);

// Channel sums over every pixel, in 64 bits so that no picture size overflows them.
ChannelMeans means(const QImage& pixels);

// destination := source run through the tables; both of the same size in this layout.
void mapChannels(const QImage& source, QImage& destination, const ChannelTables& tables);
// destination := the grey value of each source pixel's channel sum in all three channels.
void mapGrey(const QImage& source, QImage& destination, const GreyTable& table);

} // namespace BgrPixels
