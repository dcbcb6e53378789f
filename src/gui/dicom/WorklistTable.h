#pragma once

#include "dicom/ScheduledPatient.h"

#include <QList>
#include <QTableView>

class ScheduledPatientsModel;

// The worklist chooser's table: one row per scheduled patient (time, name, sex, birth
// date, patient ID, inpatient number, department, referring doctor, procedure,
// accession number). A list is shown in one step: the rows come from a model over the
// list, and the columns are measured once, after it is in place (measuring them at
// each cell made a refill of a few hundred patients take seconds).
class WorklistTable final : public QTableView
{
    Q_OBJECT
public:
    explicit WorklistTable(QWidget* parent = nullptr);

    void setPatients(const QList<ScheduledPatient>& patients);
    const QList<ScheduledPatient>& patients() const;
    // The patient of the selected row, or null when none is selected.
    const ScheduledPatient* selectedPatient() const;
    // The text of a cell as shown.
    QString cellText(int row, int column) const;
    int rowCount() const { return int(patients().size()); }

signals:
    void patientSelectionChanged();

private:
    ScheduledPatientsModel* m_model;
};
