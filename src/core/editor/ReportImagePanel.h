#pragma once

#include <QString>
#include <functional>

class QImage;
class UserDialogs;
struct ReportRecord;

// Draws the report's four pictures into the editor's panel: slot 1 top left, 2 top
// right, 3 bottom left, 4 bottom right, each stretched to half the panel's width and
// height. The panel is not cleared first: a quadrant whose slot is empty keeps what
// it showed. A missing file gets the usual file message; a file that exists but holds
// no readable picture blanks its quadrant and is named on the status line.
void drawReportImages(QImage& panel, const ReportRecord& record, UserDialogs& dialogs,
                      const std::function<void(const QString&)>& setStatus);
