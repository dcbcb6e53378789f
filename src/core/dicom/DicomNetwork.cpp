#include "dicom/DicomNetwork.h"

#include "dicom/DicomAssociation.h"
#include "dicom/DicomText.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <algorithm>

namespace
{

const QString kWorklistName = QStringLiteral("工作列表服务器");

QString text(DcmItem& item, const DcmTagKey& tag)
{
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return QString::fromUtf8(value.c_str(), qsizetype(value.length())).trimmed();
}

DcmDataset worklistQuery(const WorklistQuery& query)
{
    DcmDataset keys;
    keys.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    for (const DcmTagKey& tag :
         {DCM_AccessionNumber, DCM_ReferringPhysicianName, DCM_PatientID, DCM_PatientBirthDate,
          DCM_PatientSex, DCM_StudyInstanceUID, DCM_RequestingPhysician, DCM_RequestingService,
          DCM_RequestedProcedureDescription, DCM_AdmissionID, DCM_RequestedProcedureID})
        keys.insertEmptyElement(tag);
    const QString name = query.name.trimmed();
    keys.putAndInsertString(DCM_PatientName,
                            name.isEmpty() ? "" : QStringLiteral("*%1*").arg(name).toUtf8().constData());

    DcmItem* step = nullptr;
    keys.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
    step->putAndInsertString(DCM_Modality, "US");
    step->putAndInsertString(DCM_ScheduledProcedureStepStartDate,
                             DicomText::dateValue(query.date).toLatin1().constData());
    for (const DcmTagKey& tag : {DCM_ScheduledStationAETitle, DCM_ScheduledProcedureStepStartTime,
                                 DCM_ScheduledProcedureStepDescription, DCM_ScheduledProcedureStepID,
                                 DCM_ScheduledPerformingPhysicianName})
        step->insertEmptyElement(tag);
    return keys;
}

ScheduledPatient scheduledPatient(DcmDataset& answer)
{
    // Answers in another character set (GB18030 from many RIS, say) become UTF-8; an
    // answer that names none is read as the UTF-8 that was asked for.
    OFString characterSet;
    if (answer.findAndGetOFStringArray(DCM_SpecificCharacterSet, characterSet).good() &&
        !characterSet.empty())
        answer.convertToUTF8();

    ScheduledPatient patient;
    patient.personName = text(answer, DCM_PatientName);
    patient.patientName = DicomText::displayName(patient.personName);
    patient.sex = DicomText::reportSex(text(answer, DCM_PatientSex));
    patient.birthDate = DicomText::date(text(answer, DCM_PatientBirthDate));
    patient.patientId = text(answer, DCM_PatientID);
    patient.admissionId = text(answer, DCM_AdmissionID);
    patient.department = text(answer, DCM_RequestingService);
    patient.referringDoctor = DicomText::displayName(text(answer, DCM_ReferringPhysicianName));
    if (patient.referringDoctor.isEmpty())
        patient.referringDoctor = DicomText::displayName(text(answer, DCM_RequestingPhysician));
    patient.accessionNumber = text(answer, DCM_AccessionNumber);
    patient.studyInstanceUid = text(answer, DCM_StudyInstanceUID);
    patient.procedure = text(answer, DCM_RequestedProcedureDescription);

    DcmItem* step = nullptr;
    if (answer.findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, step).good() && step) {
        patient.scheduledDate = DicomText::date(text(*step, DCM_ScheduledProcedureStepStartDate));
        patient.scheduledTime = DicomText::time(text(*step, DCM_ScheduledProcedureStepStartTime));
        if (patient.procedure.isEmpty())
            patient.procedure = text(*step, DCM_ScheduledProcedureStepDescription);
    }
    return patient;
}

} // namespace

namespace DicomNetwork
{

Result<> verify(const QString& stationAeTitle, const DicomPeer& peer, const QString& peerName)
{
    auto association = DicomAssociation::open(stationAeTitle, peer, peerName, {UID_VerificationSOPClass});
    if (!association)
        return failure(association.error());
    return (*association)->echo();
}

Result<QList<ScheduledPatient>> findScheduledPatients(const QString& stationAeTitle, const DicomPeer& peer,
                                                      const WorklistQuery& query)
{
    auto association = DicomAssociation::open(stationAeTitle, peer, kWorklistName,
                                              {UID_FINDModalityWorklistInformationModel});
    if (!association)
        return failure(association.error());
    DcmDataset keys = worklistQuery(query);
    auto answers = (*association)->find(UID_FINDModalityWorklistInformationModel, keys);
    if (!answers)
        return failure(answers.error());

    QList<ScheduledPatient> patients;
    for (const std::unique_ptr<DcmDataset>& answer : *answers)
        patients.append(scheduledPatient(*answer));
    std::stable_sort(patients.begin(), patients.end(),
                     [](const ScheduledPatient& a, const ScheduledPatient& b) {
                         if (a.scheduledTime != b.scheduledTime)
                             return a.scheduledTime < b.scheduledTime;
                         return a.patientName < b.patientName;
                     });
    return patients;
}

} // namespace DicomNetwork
