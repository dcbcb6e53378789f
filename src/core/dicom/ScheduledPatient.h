#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// One scheduled examination from the modality worklist, texts already in Unicode.
struct ScheduledPatient {
    QString patientName;      // as the report writes it ("王小明")
    QString personName;       // the value as the worklist sent it ("Wang^Xiaoming=王小明")
    QString sex;              // "男", "女" or empty
    QDate birthDate;          // invalid when not given
    QString patientId;        // Patient ID
    QString admissionId;      // Admission ID: the inpatient number
    QString department;       // Requesting Service
    QString referringDoctor;  // Referring Physician, else Requesting Physician
    QString accessionNumber;  // the RIS order the images belong to
    QString studyInstanceUid; // the study the PACS expects the images in
    QString procedure;        // requested procedure or step description
    QDate scheduledDate;      // scheduled procedure step start
    QTime scheduledTime;
    // Why the texts may read wrongly (the answer named no character set and was no
    // UTF-8, so it was read as GB18030), else empty.
    QString characterSetNote;
};

// What the worklist is asked for: ultrasound steps scheduled on `date`, optionally only
// patients whose name contains `name` and only steps scheduled for the station AE title
// `stationAeTitle`.
struct WorklistQuery {
    QDate date;
    QString name;
    QString stationAeTitle;
};
