#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>

struct ReportRecord;
struct ScheduledPatient;

// What ties the report in hand to the hospital's DICOM world: the worklist entry it was
// filled from and the identifiers its objects got when it was first sent, so that
// sending again (after a failure, or after a change) goes into the same study and
// replaces the same pictures instead of adding copies. Belongs to one report: a new
// report starts with an empty one.
struct DicomStudy {
    // From the worklist (empty when the patient was typed in).
    QString accessionNumber;
    QString patientId;
    QString personName;       // the worklist's own name value, used while the report names patientName
    QString studyInstanceUid; // the worklist's, else made on the first send

    // The report the study was made for: the worklist's patient, else the one first
    // sent; exam number and date from the first sending.
    QString patientName;
    QString examNo;
    QDate examDate;

    // Made on the first send.
    QTime studyTime;
    QString imageSeriesUid;
    QString reportSeriesUid;
    QHash<QString, QString> pictureInstanceUids; // picture file path -> SOP instance UID
    int reportsSent = 0;                         // report documents sent so far

    static DicomStudy fromWorklist(const ScheduledPatient& patient);

    // Whether `report` may go into this study: a study not yet made for any report, or
    // made for the same patient name, exam number and date. (An editor can be typed over
    // with the next patient; that patient's pictures must not join the previous study.)
    bool isFor(const ReportRecord& report) const;
};
