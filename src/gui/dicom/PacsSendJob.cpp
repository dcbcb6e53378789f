/*
 * The job is parented to the application object, so it outlives the editor that starts it. start
 * runs sendPacsExport in the background on copies of the settings and the export, and forwards its
 * progress as `progressed`. When the answer arrives it emits `finished`, warns through the
 * session's dialogs on failure, and schedules its own deletion.
 */
#include "dicom/PacsSendJob.h"

#include "shared/BackgroundJob.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"

#include <QCoreApplication>

PacsSendJob::PacsSendJob(Session& session, DicomSettings settings, PacsExport data)
    : QObject(QCoreApplication::instance()), m_session(session), m_settings(std::move(settings)),
      m_data(std::move(data))
{
}

void PacsSendJob::start()
{
    runInBackground(
        this,
        [settings = m_settings, data = m_data](BackgroundJob& job) {
            return sendPacsExport(settings, data,
                                  [&job](int done, int total) { job.reportProgress(done * 100 / total); });
        },
        [this](const Result<int>& sent) {
            if (sent) {
                // The count includes the report itself, so 5 gives 4 pictures, and 1 gives the
                // report alone.
                const int pictures = *sent - 1;
                emit finished(true, pictures > 0
                                        ? QStringLiteral("已发送到PACS：%1 张图片和报告。").arg(pictures)
                                        : QStringLiteral("已发送到PACS：报告。"));
            } else {
                const QString text =
                    QStringLiteral("报告没有发送到PACS：\r%1\r报告已经保存在本机，没有任何改动；"
                                   "排除问题后可以再点“发送到PACS”。")
                        .arg(sent.error());
                emit finished(false, text);
                // The warning is shown even when nothing is connected to `finished` any more.
                m_session.dialogs().warn(text);
            }
            // Deletion is deferred, so the slots connected to the signals above run first.
            deleteLater();
        },
        [this](int percent) { emit progressed(percent); });
}
