#pragma once

#include <QString>
#include <QStringList>

struct ReportRecord;

// Why a picture file cannot be drawn in full: it is missing, no picture the program
// reads, or cut short (a half-written JPEG decodes to a half-grey picture without an
// error). An empty text when the whole picture can be drawn.
QString pictureProblem(const QString& path);

// One line "图片k：path（reason）" for each picture of the report that cannot be drawn in
// full, in slot order; slots without a picture are left out.
QStringList unprintablePictures(const ReportRecord& report);
