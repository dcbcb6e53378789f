#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>

struct ReportRecord;
struct ScheduledPatient;

// What ties an exam to the hospital's DICOM world: the worklist entry it was filled
// from and the identifiers its objects carry. It is stored beside the exam's row (see
// StudyTable) and made when the exam is saved, so that every sending of the exam, also
// after it was reopened from the query window, goes into the same study and replaces the
// same pictures instead of adding copies. Belongs to one exam row: a new report starts
// with an empty one.
struct DicomStudy {
    // From the worklist (empty when the patient was typed in).
    QString accessionNumber;
    QString patientId;
    QString personName;       // the worklist's own name value, used while the report names patientName
    QString studyInstanceUid; // the worklist's, else made on the first save

    // What the identity was made for: the worklist's patient, then the stored row's
    // patient name, exam number (its decimal text) and exam date as last saved. A row
    // whose values differ (deleted by hand and its number reused) does not get it.
    QString patientName;
    QString examNo;
    QDate examDate;
    // The exam row it is stored with; 0 while it is stored with none.
    qint64 examRow = 0;

    // Made on the first save.
    QTime studyTime;
    QString imageSeriesUid;
    QString reportSeriesUid;
    QHash<QString, QString> pictureInstanceUids; // picture file path -> SOP instance UID
    // The printed report's object: a new one for each saved change of the report.
    QString reportInstanceUid;
    int reportInstances = 0; // report objects made so far; the newest one's number

    static DicomStudy fromWorklist(const ScheduledPatient& patient);

    // Whether the identity may be stored with `row` for a report naming `patientName`: it
    // is stored with no row yet or with that row, and made for nobody yet or for that
    // patient. (An editor can be typed over with the next patient; that patient must
    // not join the previous study.)
    bool mayGoWith(qint64 row, const QString& patientName) const;
    // Whether it was made for the stored row with these values.
    bool madeFor(const QString& name, const QString& number, const QDate& date) const;

    // Every identifier the report's objects need: study, series, one instance per
    // picture (pictures no longer in the report lose theirs), and a new report object
    // when the report changed. New UIDs begin with `uidRoot` (the toolkit's when empty).
    void complete(const ReportRecord& report, bool reportChanged, const QString& uidRoot, const QTime& now);

    bool operator==(const DicomStudy&) const = default;
};

// A new DICOM unique identifier under `root` (the toolkit's when empty).
QString newDicomUid(const QString& root = {});
// The root the toolkit uses when none is set.
QString toolkitUidRoot();
