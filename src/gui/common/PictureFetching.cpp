/*
 * fetchForRow calls `done` at once with an empty outcome for a non-server location or an all-empty
 * path list. Otherwise it runs PictureCache::fetch through runInBackground, with a delayed
 * progress dialog, and hands the outcome to `done`. fetchForExamInHand collects the exam's picture
 * slots, stores the fetched copies into the exam and then calls `then`. warnOfRefused lists
 * refused pictures one per line.
 */
#include "common/PictureFetching.h"

#include "shared/BackgroundJob.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/ServerAddress.h"
#include "store/SettingsKeys.h"
#include "store/SettingsStore.h"

#include <QPointer>
#include <QProgressDialog>

namespace PictureFetching
{

void fetchForRow(QWidget* window, const QString& location, qint64 row, const QStringList& paths,
                 const std::optional<PictureCache::Held>& held,
                 std::function<void(const PictureCache::Fetched&)> done)
{
    // In both cases `done` gets a default-constructed Fetched.
    if (!ServerAddress::isServerLocation(location) ||
        std::all_of(paths.cbegin(), paths.cend(), [](const QString& path) { return path.isEmpty(); })) {
        done({});
        return;
    }
    // Shown only when the fetch outlasts a moment; it goes with the window or the answer.
    auto* progress =
        new QProgressDialog(QStringLiteral("正在从数据库服务器取得图片…"), QString(), 0, 100, window);
    progress->setObjectName(QStringLiteral("pictureFetchProgress"));
    progress->setWindowModality(Qt::WindowModal);
    // The dialog only appears once 400 ms have passed without an answer.
    progress->setMinimumDuration(400);
    // Without this, reaching 100 would hide the dialog before the answer arrives. The dialog is
    // deleted in the answer handler instead.
    progress->setAutoClose(false);
    progress->setValue(0);
    // The guard becomes null if the window deletes the dialog first, so the handlers never touch a
    // deleted dialog.
    QPointer<QProgressDialog> shown(progress);
    runInBackground(
        window,
        [location, row, paths, held, folder = PictureCache::defaultFolder()](BackgroundJob& job) {
            return PictureCache::fetch(location, row, paths, folder, held,
                                       [&job](int percent) { job.reportProgress(percent); });
        },
        [shown, done = std::move(done)](const PictureCache::Fetched& fetched) {
            // When the guard is already null this deletes nothing.
            delete shown.data();
            done(fetched);
        },
        [shown](int percent) {
            if (shown)
                shown->setValue(percent);
        });
}

void warnOfRefused(UserDialogs& dialogs, const QStringList& refused)
{
    // '\r' is the line separator used in the program's message texts.
    if (!refused.isEmpty())
        dialogs.warn(QStringLiteral("以下图片没有取得可用的内容，它们的位置将是空白：\r") +
                     refused.join(QLatin1Char('\r')));
}

void fetchForExamInHand(Session& session, QWidget* window, std::function<void()> then)
{
    const ExamInHand& exam = session.exam();
    // An exam that was never stored has no row and nothing to fetch.
    const std::optional<qint64> row = exam.storedRow();
    if (!row) {
        then();
        return;
    }
    QStringList paths;
    // Picture slots are numbered from 1 to kSlots, and an empty slot gives an empty path.
    for (int slot = 1; slot <= ExamInHand::kSlots; ++slot)
        paths << exam.picture(slot);
    fetchForRow(window, session.settings().read(SettingsKeys::ExamDatabase), *row, paths, exam.heldPictures(),
                [&session, row = *row, then = std::move(then)](const PictureCache::Fetched& fetched) {
                    // The row the pictures were fetched for goes along with the copies.
                    session.exam().setPictureCopies(row, fetched);
                    then();
                });
}

} // namespace PictureFetching
