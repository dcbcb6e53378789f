#pragma once

#include "dicom/DicomSettings.h"
#include "dicom/DicomStudy.h"
#include "shared/ReportRecord.h"
#include "shared/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>

// One sending of a saved report to the PACS: its pictures as Secondary Capture images
// (modality US, digitized video, RGB) and the printed report as an Encapsulated PDF, all
// in one study with the patient's data, the exam date and the unit as institution,
// character set UTF-8. A plain value, so it can travel to a worker thread.
struct PacsExport {
    ReportRecord report;
    QByteArray reportPdf;
    QString institution;
    DicomStudy study;          // every identifier set
    QString reportInstanceUid; // new for each sending: the document may have changed
    int reportInstanceNumber = 1;
    QDateTime createdAt;
};

// Gives the report's objects their identifiers. The study keeps them for the next
// sending of the same report: the study, its two series and each picture file keep
// theirs, so a second sending replaces what a first one stored. A study made for
// another patient (see DicomStudy::isFor) is the caller's to replace first.
PacsExport preparePacsExport(DicomStudy& study, const ReportRecord& report, const QByteArray& reportPdf,
                             const QString& institution, const QDateTime& now);

// Reads the pictures, builds the objects and stores them on the settings' PACS in one
// association; `progress(done, total)` after connecting and after each object. Nothing
// is sent when a picture cannot be read. Blocks: run it off the user-interface thread.
// The number of objects stored, or why the sending failed.
Result<int> sendPacsExport(const DicomSettings& settings, const PacsExport& exportData,
                           const std::function<void(int done, int total)>& progress = {});

// A new DICOM unique identifier.
QString newDicomUid();
