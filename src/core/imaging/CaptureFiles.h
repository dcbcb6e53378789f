#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Where captured pictures go: one file per capture in the image folder, named by the
// moment the capture was asked for.
namespace CaptureFiles
{
// "yyyyMMddhhmmss": 23:05:09 on 31 December 2002 gives "20021231230509".
QString baseName(const QDateTime& moment);

// The image folder as the settings hold it: set, an existing folder, writable.
// The failure names the folder and what cannot be saved (captured pictures unless told).
Result<> checkFolder(const QString& folder, const QString& pictures = QStringLiteral("采集的图片"));

// Writes `content` as a new file `baseName`.bmp in `folder` (the folder text as given,
// the native separator, the name). A name already taken is never replaced: the next
// free one of `baseName`-2.bmp, -3.bmp, ... is used. Returns the path written; a file
// that cannot be written completely (full disk, no permission) is removed again and
// the failure names the folder and the cause.
Result<QString> writeNewFile(const QString& folder, const QString& baseName, const QByteArray& content);
} // namespace CaptureFiles
