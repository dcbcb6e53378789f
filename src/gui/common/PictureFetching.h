#pragma once

#include "store/PictureCache.h"

#include <functional>

class QWidget;
class Session;

// The one step before a stored report's pictures are shown, printed, exported or sent:
// the pictures its row names that are missing on this workstation (or are other files of
// the same name) are fetched from the server database (see PictureCache) off the window's
// thread, with a progress dialog when that takes more than a moment. Whatever the server
// could not give in a usable form is named in a warning; missing pictures are named later
// by the print check, as ever. Nothing is fetched, and `done` runs at once, for a file
// database, an exam never stored, or a report without pictures.
namespace PictureFetching
{

// Fetches the pictures `paths` of the row with this bookmark in the exam database at
// `location`; `done` gets the copies on the window's thread, and is dropped when the
// window is gone first.
void fetchForRow(Session& session, QWidget* window, const QString& location, qint64 row,
                 const QStringList& paths, std::function<void(const PictureCache::Copies&)> done);

// The same for all the pictures of the exam in hand: the copies go to the exam while its
// row is still in hand, then `then` runs.
void fetchForExamInHand(Session& session, QWidget* window, std::function<void()> then);

} // namespace PictureFetching
