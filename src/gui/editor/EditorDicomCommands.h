#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QProgressBar;
class QPushButton;
class ReportEditor;
class Session;
struct ScheduledPatient;

// The report editor's DICOM commands: "工作列表" fills the patient from the RIS's
// worklist and ties the exam in hand to its study, "发送到PACS" sends the exam as stored
// (pictures and printed page; only once every change is saved), and with
// "保存后自动发送到PACS" set every save sends it. Progress and the outcome show in the
// editor's status bar; failures also in a message. Each command is offered only while
// its server is set up, following the settings as they change.
class EditorDicomCommands final : public QObject
{
    Q_OBJECT
public:
    EditorDicomCommands(Session& session, ReportEditor& editor);

    QAction* worklistAction() const { return m_worklist; }
    QAction* sendAction() const { return m_send; }
    // The patient group's "工作列表" button.
    QPushButton* makeWorklistButton();

    // The editor saved the report: with sending after a save set, it goes to the PACS.
    void reportSaved();

private:
    void offerWhatIsSetUp();
    void chooseFromWorklist();
    void applyPatient(const ScheduledPatient& patient);
    void send();
    // The sending once the report's pictures are in hand.
    void sendWithPictures();
    void showProgress(int percent);
    void sendFinished(const QString& text);

    Session& m_session;
    ReportEditor& m_editor;
    QAction* m_worklist;
    QAction* m_send;
    QPointer<QPushButton> m_worklistButton;
    QProgressBar* m_progress = nullptr;
    bool m_sending = false;
    bool m_sendAgain = false; // saved again while sending
};
