/*
 * Keeps an exam's DICOM identity. fromWorklist copies the worklist's identifiers, and mayGoWith
 * and madeFor decide whether the identity belongs to an exam row. complete fills in only what is
 * still missing before a save, so later sendings reuse the same study, series and picture UIDs.
 */
#include "dicom/DicomStudy.h"

#include "dicom/ScheduledPatient.h"
#include "shared/ReportRecord.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcuid.h>

DicomStudy DicomStudy::fromWorklist(const ScheduledPatient& patient)
{
    DicomStudy study;
    study.accessionNumber = patient.accessionNumber;
    study.patientId = patient.patientId;
    study.personName = patient.personName;
    study.patientName = patient.patientName;
    study.studyInstanceUid = patient.studyInstanceUid;
    return study;
}

bool DicomStudy::mayGoWith(qint64 row, const QString& name) const
{
    // Row 0 and an empty name each match anything. An identity stored with row 5 for 王小明 accepts
    // only (5, 王小明); one with neither set accepts any row and name.
    return (examRow == 0 || examRow == row) && (patientName.isEmpty() || patientName == name);
}

bool DicomStudy::madeFor(const QString& name, const QString& number, const QDate& date) const
{
    return patientName == name && examNo == number && examDate == date;
}

void DicomStudy::complete(const ReportRecord& report, bool reportChanged, const QString& uidRoot,
                          const QTime& now)
{
    if (studyInstanceUid.isEmpty())
        studyInstanceUid = newDicomUid(uidRoot);
    if (!studyTime.isValid())
        studyTime = now;
    if (imageSeriesUid.isEmpty())
        imageSeriesUid = newDicomUid(uidRoot);
    if (reportSeriesUid.isEmpty())
        reportSeriesUid = newDicomUid(uidRoot);
    // Rebuilt from the current slots, so a picture no longer in the report loses its UID while a
    // path still present keeps the one it had.
    QHash<QString, QString> pictures;
    for (int slot = 1; slot <= 4; ++slot) {
        const QString& path = report.imagePath(slot);
        if (path.trimmed().isEmpty())
            continue;
        const QString kept = pictureInstanceUids.value(path);
        pictures.insert(path, kept.isEmpty() ? newDicomUid(uidRoot) : kept);
    }
    pictureInstanceUids = pictures;
    if (reportChanged || reportInstanceUid.isEmpty()) {
        // The counter numbers the report objects: the first save makes object 1, and each later
        // changed save makes the next.
        reportInstanceUid = newDicomUid(uidRoot);
        ++reportInstances;
    }
}

QString newDicomUid(const QString& root)
{
    char uid[100];
    const QByteArray prefix = root.toLatin1();
    return QString::fromLatin1(
        dcmGenerateUniqueIdentifier(uid, root.isEmpty() ? nullptr : prefix.constData()));
}

QString toolkitUidRoot()
{
    return QStringLiteral(SITE_INSTANCE_UID_ROOT);
}
