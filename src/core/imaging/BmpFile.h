#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QImage>

// A picture as a Windows bitmap file with 24 bits per pixel: file and information
// headers, then the rows from the bottom up, blue, green, red, each row padded to a
// multiple of four bytes. Fails for an empty picture or one too large for the format.
Result<QByteArray> encodeBmp24(const QImage& picture);
