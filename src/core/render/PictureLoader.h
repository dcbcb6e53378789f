#pragma once

#include "shared/Result.h"

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// Every reading of a picture file goes through here. A FIFO, a device or a socket named
// like a picture would block open() or never end, so a picture is opened only when it is
// an ordinary file, and without waiting (a FIFO put in its place after the check opens at
// once and is refused). The reason, in Chinese, otherwise.
Result<std::unique_ptr<QFile>> openPictureFile(const QString& path);

// The format a picture file's content announces ("bmp", "jpeg", "png"); empty when it is
// no picture or cannot be opened.
QByteArray pictureFormat(const QString& path);

// Decodes a picture file (BMP, JPEG, ...). With a target size, a larger picture is
// decoded straight down to it (JPEG decodes at a fraction of the cost), never up:
// the painter stretches what is missing. A transparent picture comes composited on
// white, as it prints on the sheet, so it looks the same wherever it is shown. A null
// image when the file names no readable picture. Rows a file cut short does not hold come
// mid grey, the same in every use (display, preview, print, PDF, DICOM). A picture may take up to a quarter
// of the machine's memory (Qt's own limit of 128 MB refused a 7000 x 5000 photograph).
QImage loadPicture(const QString& path, const QSize& targetPixels = {});

// Whether a picture of this size may be decoded whole: its 32-bit pixels fit in the
// memory loadPicture allows.
bool pictureFitsInMemory(const QSize& pixels);
