#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decodes a picture file (BMP, JPEG, ...). With a target size, a larger picture is
// decoded straight down to it (JPEG decodes at a fraction of the cost), never up:
// the painter stretches what is missing. A transparent picture comes composited on
// white, as it prints on the sheet, so it looks the same wherever it is shown. A null
// image when the file names no readable picture.
QImage loadPicture(const QString& path, const QSize& targetPixels = {});
