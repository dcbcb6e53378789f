#pragma once

#include "shared/Result.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

struct ReportRecord;

// Why a picture file cannot be drawn in full: it is missing, no picture the program
// reads, or cut short (a half-written JPEG decodes to a half-grey picture without an
// error). An empty text when the whole picture can be drawn.
QString pictureProblem(const QString& path);

// The picture of a file that can be drawn in full, decoded as loadPicture decodes it;
// otherwise the reason pictureProblem gives. A picture loaded into a slot, shown or
// copied for adjustment comes through here, so a cut-short file never shows whatever
// the memory held for its missing rows.
Result<QImage> loadWholePicture(const QString& path, const QSize& targetPixels = {});

// One line "图片k：path（reason）" for each picture of the report that cannot be drawn in
// full, in slot order; slots without a picture are left out.
QStringList unprintablePictures(const ReportRecord& report);
// Such a line, for any picture that will not be drawn.
QString unprintableLine(int slot, const QString& path, const QString& reason);
