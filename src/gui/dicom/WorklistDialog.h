#pragma once

#include "dicom/DicomSettings.h"
#include "dicom/ScheduledPatient.h"

#include <QDialog>
#include <QList>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;
class WorklistTable;

// The worklist chooser "工作列表": the ultrasound examinations the RIS scheduled for a
// day (today at first), optionally only names containing a text. It asks as soon as it
// opens and on "查询" (or Enter in the name box), off the user-interface thread;
// "确定" or a double click on a patient chooses that patient. With the setting
// "只列出本机的预约" it asks only for steps scheduled for this station's AE title. When the answer
// had to be guessed at (no character set declared), a note under the table says so.
class WorklistDialog final : public QDialog
{
    Q_OBJECT
public:
    WorklistDialog(Session& session, const DicomSettings& settings, QWidget* parent);

    // Asks the worklist provider for the day and name in the boxes.
    void query();
    const QList<ScheduledPatient>& patients() const;

signals:
    void patientChosen(const ScheduledPatient& patient);

private:
    void showPatients(const QList<ScheduledPatient>& patients);
    void choose();

    Session& m_session;
    DicomSettings m_settings;
    QDateEdit* m_date;
    QLineEdit* m_name;
    QPushButton* m_query;
    WorklistTable* m_table;
    QLabel* m_note;
    QLabel* m_status;
    QPushButton* m_ok;
    bool m_querying = false;
};
