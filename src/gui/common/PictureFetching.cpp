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

void fetchForRow(Session& session, QWidget* window, const QString& location, qint64 row,
                 const QStringList& paths, std::function<void(const PictureCache::Copies&)> done)
{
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
    progress->setMinimumDuration(400);
    progress->setAutoClose(false);
    progress->setValue(0);
    QPointer<QProgressDialog> shown(progress);
    UserDialogs& dialogs = session.dialogs();
    runInBackground(
        window,
        [location, row, paths, folder = PictureCache::defaultFolder()](BackgroundJob& job) {
            return PictureCache::fetch(location, row, paths, folder,
                                       [&job](int percent) { job.reportProgress(percent); });
        },
        [shown, &dialogs, done = std::move(done)](const PictureCache::Fetched& fetched) {
            delete shown.data();
            if (!fetched.refused.isEmpty())
                dialogs.warn(QStringLiteral("以下图片本机上没有，从数据库服务器也没有取得可用的图片：\r") +
                             fetched.refused.join(QLatin1Char('\r')));
            done(fetched.copies);
        },
        [shown](int percent) {
            if (shown)
                shown->setValue(percent);
        });
}

void fetchForExamInHand(Session& session, QWidget* window, std::function<void()> then)
{
    const ExamInHand& exam = session.exam();
    const std::optional<qint64> row = exam.storedRow();
    if (!row) {
        then();
        return;
    }
    QStringList paths;
    for (int slot = 1; slot <= ExamInHand::kSlots; ++slot)
        paths << exam.picture(slot);
    fetchForRow(session, window, session.settings().read(SettingsKeys::ExamDatabase), *row, paths,
                [&session, row = *row, then = std::move(then)](const PictureCache::Copies& copies) {
                    session.exam().setPictureCopies(row, copies);
                    then();
                });
}

} // namespace PictureFetching
