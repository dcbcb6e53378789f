#include "dicom/DicomStudy.h"

#include "dicom/ScheduledPatient.h"
#include "shared/ReportRecord.h"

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

bool DicomStudy::isFor(const ReportRecord& report) const
{
    return (patientName.isEmpty() || patientName == report.patientName) &&
           (examNo.isEmpty() || examNo == report.examNo) &&
           (!examDate.isValid() || examDate == report.examDate);
}
