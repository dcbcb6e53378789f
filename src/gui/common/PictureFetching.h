#pragma once

#include "store/PictureCache.h"

#include <functional>

class QWidget;
class Session;
class UserDialogs;

// The one step before a stored report's pictures are shown, printed, exported or sent:
// the pictures its row names that are missing on this workstation (or are other files of
// the same name) are fetched from the server database (see PictureCache) off the window's
// thread, with a progress dialog when that takes more than a moment. What could not be
// had is refused (drawn blank, never read from a file here) and named once by the step
// that uses the pictures; missing pictures are named by the print check, as ever.
// Nothing is fetched, and `done` runs at once, for a file database, an exam never
// stored, or a report without pictures.
namespace PictureFetching
{

// Fetches the pictures `paths` of the row with this bookmark in the exam database at
// `location`, checking the files here against `held` when it is known (see
// PictureCache::fetch); `done` gets the outcome on the window's thread, and is dropped
// when the window is gone first.
void fetchForRow(QWidget* window, const QString& location, qint64 row, const QStringList& paths,
                 const std::optional<PictureCache::Held>& held,
                 std::function<void(const PictureCache::Fetched&)> done);

// The warning for pictures refused (PictureCache::refusedLines) where nothing else names them.
void warnOfRefused(UserDialogs& dialogs, const QStringList& refused);

// The same for all the pictures of the exam in hand: the copies go to the exam while its
// row is still in hand, then `then` runs.
void fetchForExamInHand(Session& session, QWidget* window, std::function<void()> then);

} // namespace PictureFetching
