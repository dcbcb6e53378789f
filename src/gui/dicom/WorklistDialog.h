#pragma once

#include "dicom/DicomSettings.h"
#include "dicom/ScheduledPatient.h"

#include <QDialog>
#include <QList>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class Session;

// The worklist chooser "工作列表": the ultrasound examinations the RIS scheduled for a
// day (today at first), optionally only names containing a text. It asks as soon as it
// opens and on "查询" (or Enter in the name box), off the user-interface thread;
// "确定" or a double click on a patient chooses that patient.
class WorklistDialog final : public QDialog
{
    Q_OBJECT
public:
    WorklistDialog(Session& session, const DicomSettings& settings, QWidget* parent);

    // Asks the worklist provider for the day and name in the boxes.
    void query();
    const QList<ScheduledPatient>& patients() const { return m_patients; }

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
    QTableWidget* m_table;
    QLabel* m_status;
    QPushButton* m_ok;
    QList<ScheduledPatient> m_patients;
    bool m_querying = false;
};
