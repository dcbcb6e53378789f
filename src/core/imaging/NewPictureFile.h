#pragma once

#include "shared/Result.h"

#include <QDateTime>
#include <QImage>
#include <QString>

// Keeps an adjusted picture as a picture of its own: a new 24-bit BMP file in the image
// folder, named like a capture made at `moment` (a name already taken gets -2, -3, ...).
// No file is ever replaced. Returns the new file's path.
Result<QString> saveAsNewPicture(const QImage& picture, const QString& imageFolder, const QDateTime& moment);
