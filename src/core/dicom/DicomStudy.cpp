#include "dicom/DicomStudy.h"

#include "dicom/ScheduledPatient.h"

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
