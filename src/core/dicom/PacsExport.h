#pragma once

#include "dicom/DicomSettings.h"
#include "dicom/DicomStudy.h"
#include "shared/ReportRecord.h"
#include "shared/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <array>
#include <functional>

// The Patient ID the objects carry: the worklist's, else the 门诊号, else the 住院号;
// with none of them one made from this station and the exam's study, the same for
// every sending of the exam and never shared with another exam. A made-up ID names its
// issuer, this station, so the PACS shows where it came from.
struct PatientIdentity {
    QString id;
    QString issuer; // empty unless the ID was made up here
};
PatientIdentity patientIdentity(const DicomStudy& study, const ReportRecord& report,
                                const QString& stationAeTitle);

// One sending of a saved report to the PACS: its pictures as Secondary Capture images
// (modality US, digitized video, RGB) and the printed report as an Encapsulated PDF, all
// in one study with the patient's data, the exam date and the unit as institution,
// character set UTF-8. A plain value, so it can travel to a worker thread.
struct PacsExport {
    ReportRecord report;
    // The file read for each slot's picture: its path, or where the exam in hand reads it
    // from (a copy fetched from the server database); identifiers go by the path.
    std::array<QString, 4> pictureFiles;
    QByteArray reportPdf;
    QString institution;
    DicomStudy study; // every identifier set (see DicomStudy::complete)
    PatientIdentity patient;
    QDateTime createdAt;
};

// Builds one sending of the report with the identifiers its exam stored: a second sending
// replaces what a first one stored, in the same study.
PacsExport preparePacsExport(const DicomStudy& study, const ReportRecord& report, const QByteArray& reportPdf,
                             const QString& institution, const QString& stationAeTitle, const QDateTime& now);

// Reads the pictures, builds the objects and stores them on the settings' PACS in one
// association; `progress(done, total)` after connecting and after each object. Nothing
// is sent when a picture cannot be read. Blocks: run it off the user-interface thread.
// The number of objects stored, or why the sending failed.
Result<int> sendPacsExport(const DicomSettings& settings, const PacsExport& exportData,
                           const std::function<void(int done, int total)>& progress = {});
