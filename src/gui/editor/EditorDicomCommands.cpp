/*
 * Wires the report editor's worklist and PACS-send commands to the session. The constructor makes
 * the two actions, and offerWhatIsSetUp shows them, with the patient group's button, only for
 * servers the DICOM settings mark as set up; it runs again on every settings change. Choosing from
 * the worklist opens a dialog whose chosen patient fills the editor's patient fields and stores
 * the study on the exam in hand. Sending first fetches pictures, then checks the saved report, the
 * peer, the study identity and the pictures before rendering the PDF and starting a PacsSendJob.
 * m_sending and m_sendAgain together queue at most one further send asked for while a sending
 * runs.
 */
#include "editor/EditorDicomCommands.h"

#include "common/PictureFetching.h"
#include "dicom/PacsSendJob.h"
#include "dicom/WorklistDialog.h"
#include "dicom/WorklistFill.h"
#include "editor/ReportEditor.h"
#include "render/ReportPdf.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/SettingsStore.h"

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <utility>

namespace
{
// Appended after a '\r' line break to each failed peer check's warning, pointing to where the
// connection is set up and tested.
const QString kSettingsHint = QStringLiteral("\r请在“设置”的 DICOM 页填写并测试连接。");
} // namespace

// Parented to the editor, so this object and its actions go away with it; the actions exist before
// the editor's menus ask for them.
EditorDicomCommands::EditorDicomCommands(Session& session, ReportEditor& editor)
    : QObject(&editor), m_session(session), m_editor(editor),
      m_worklist(new QAction(QStringLiteral("工作列表..."), this)),
      m_send(new QAction(QStringLiteral("发送到PACS"), this))
{
    m_worklist->setObjectName(QStringLiteral("worklist"));
    m_send->setObjectName(QStringLiteral("sendPacs"));
    connect(m_worklist, &QAction::triggered, this, &EditorDicomCommands::chooseFromWorklist);
    connect(m_send, &QAction::triggered, this, &EditorDicomCommands::send);
    // Settings edited while the editor is open show or hide the commands without reopening it.
    connect(&m_session.settings(), &SettingsStore::changed, this, &EditorDicomCommands::offerWhatIsSetUp);
    // Applied once here so the commands match the settings from the start, before any change
    // arrives.
    offerWhatIsSetUp();
}

void EditorDicomCommands::offerWhatIsSetUp()
{
    const DicomSettings settings = readDicomSettings(m_session.settings());
    m_worklist->setVisible(settings.worklist.isSetUp());
    m_send->setVisible(settings.pacs.isSetUp());
    // The button is made later in makeWorklistButton and held by a QPointer, so this is null
    // before then and after the button is destroyed.
    if (m_worklistButton)
        m_worklistButton->setVisible(settings.worklist.isSetUp());
}

QPushButton* EditorDicomCommands::makeWorklistButton()
{
    auto* button = new QPushButton(QStringLiteral("工作列表"));
    button->setObjectName(QStringLiteral("CmdWorklist"));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &EditorDicomCommands::chooseFromWorklist);
    // Kept so offerWhatIsSetUp can hide it later; calling it right away gives the new button the
    // current visibility.
    m_worklistButton = button;
    offerWhatIsSetUp();
    return button;
}

void EditorDicomCommands::chooseFromWorklist()
{
    const DicomSettings settings = readDicomSettings(m_session.settings());
    // Settings are read again on each use, so a change since construction counts; a failed check
    // names the worklist server in the warning and no dialog opens.
    if (Result<> ready = checkPeer(settings.worklist, QStringLiteral("工作列表服务器")); !ready) {
        m_session.dialogs().warn(QStringLiteral("无法查询工作列表：") + ready.error() + kSettingsHint);
        return;
    }
    auto* dialog = new WorklistDialog(m_session, settings, &m_editor);
    // The dialog deletes itself once closed; the chosen patient comes back through patientChosen.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &WorklistDialog::patientChosen, this, &EditorDicomCommands::applyPatient);
    dialog->open();
}

void EditorDicomCommands::applyPatient(const ScheduledPatient& patient)
{
    // setPatientFields writes only the patient fields back into the editor, so typed report texts
    // stay.
    m_editor.setPatientFields(formWithPatient(m_editor.form(), patient));
    // The accession number and study stay with the exam in hand for its sending.
    m_session.exam().setDicomStudy(DicomStudy::fromWorklist(patient));
    // A new patient cancels any send queued during a running sending, so the previous patient's
    // report is not sent again.
    m_sendAgain = false;
}

void EditorDicomCommands::reportSaved()
{
    // Reached through the editor's reportSaved signal; with sending after a save switched off, a
    // save sends nothing.
    if (readDicomSettings(m_session.settings()).sendAfterSave)
        send();
}

void EditorDicomCommands::send()
{
    // Pictures another workstation captured come from the server first.
    PictureFetching::fetchForExamInHand(m_session, &m_editor, [this] { sendWithPictures(); });
}

void EditorDicomCommands::sendWithPictures()
{
    // A second request during a running job is only remembered; sendFinished starts it once, so
    // several saves during one sending give a single extra send.
    if (m_sending) {
        // A save while the previous sending runs: send what it saved right after.
        m_sendAgain = true;
        return;
    }
    // What is sent is what the exam table holds: a report changed since must be saved first.
    ExamInHand& exam = m_session.exam();
    const std::optional<ReportRecord> saved = exam.storedReport();
    // Checked against the stored row, so a report never saved, or edited since, is refused before
    // any network check.
    if (!saved || exam.hasUnsavedChanges()) {
        m_session.dialogs().warn(QStringLiteral("报告还没有保存：请先“保存”，再发送到PACS。"));
        return;
    }
    const DicomSettings settings = readDicomSettings(m_session.settings());
    if (Result<> ready = checkPeer(settings.pacs, QStringLiteral("PACS")); !ready) {
        m_session.dialogs().warn(QStringLiteral("无法发送到PACS：") + ready.error() + kSettingsHint);
        return;
    }
    // The identity stored with the row: every sending of the exam goes into its study.
    const DicomStudy& study = exam.dicomStudy();
    // The study must belong to this exam's stored row: an empty UID, or a study tied to another
    // row, stops the sending.
    if (study.studyInstanceUid.isEmpty() || study.examRow != *exam.storedRow()) {
        m_session.dialogs().warn(
            QStringLiteral("这份报告在数据库中没有DICOM检查标识（表 echostudy），不能发送到PACS。\r"
                           "若这份报告是在程序升级之前保存的，请先“保存”一次（覆盖原记录）再发送；"
                           "若数据库服务器上没有表 echostudy，请信息科按说明书建立后再保存、发送。"));
        return;
    }
    // Every refused picture is listed, one per line, and nothing is sent while any remains.
    if (const QStringList refused = exam.refusedPictures(); !refused.isEmpty()) {
        m_session.dialogs().warn(QStringLiteral("报告没有发送到PACS：以下图片没有取得可用的内容：\r") +
                                 refused.join(QLatin1Char('\r')));
        return;
    }
    // The PDF is drawn from the saved record with its picture files, not from the editor's live
    // form.
    const ReportRecord drawn = exam.withPictureFiles(*saved);
    const Result<QByteArray> pdf = renderReportPdf(drawn, m_session.settings());
    if (!pdf) {
        m_session.dialogs().warn(QStringLiteral("报告没有发送到PACS：\r") + pdf.error());
        return;
    }
    PacsExport data = preparePacsExport(study, *saved, *pdf, m_session.settings().read(SettingsKeys::Unit),
                                        settings.stationAeTitle, m_session.clock().now());
    // Slots count from 1 while the array counts from 0: slot 1 goes to index 0, slot kSlots to
    // index kSlots-1.
    for (int slot = 1; slot <= ExamInHand::kSlots; ++slot)
        data.pictureFiles[size_t(slot - 1)] = drawn.imagePath(slot);
    auto* job = new PacsSendJob(m_session, settings, std::move(data));
    connect(job, &PacsSendJob::progressed, this, &EditorDicomCommands::showProgress);
    // The success flag is dropped here; the job's text alone goes to the status bar.
    connect(job, &PacsSendJob::finished, this, [this](bool, const QString& text) { sendFinished(text); });
    // Set before the job starts so a save arriving during it is queued instead of starting a
    // second job; the send action stays disabled until sendFinished.
    m_sending = true;
    m_send->setEnabled(false);
    showProgress(0);
    job->start();
}

void EditorDicomCommands::showProgress(int percent)
{
    // The bar is made on the first sending, then reused and hidden between sendings.
    if (!m_progress) {
        m_progress = new QProgressBar(&m_editor);
        m_progress->setObjectName(QStringLiteral("pacsProgress"));
        m_progress->setMaximumWidth(240);
        m_progress->setRange(0, 100);
        m_editor.statusBar()->addPermanentWidget(m_progress);
        // Made while the editor is on screen: shown now, not after the sending.
        m_editor.statusBar()->show();
    }
    m_progress->setValue(percent);
    m_progress->show();
    m_editor.statusBar()->showMessage(QStringLiteral("正在发送到PACS……"));
}

void EditorDicomCommands::sendFinished(const QString& text)
{
    m_sending = false;
    m_send->setEnabled(true);
    if (m_progress)
        m_progress->hide();
    // The status bar shows a single line, so the text's '\r' breaks become spaces.
    m_editor.statusBar()->showMessage(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    // Reads and clears the flag in one step before send(); a queued send goes through send again,
    // fetching pictures and checking the saved report anew.
    if (std::exchange(m_sendAgain, false))
        send();
}
