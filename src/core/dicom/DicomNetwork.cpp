/*
 * Builds and runs this station's DICOM requests: a C-ECHO, and a modality worklist C-FIND whose
 * answers become ScheduledPatient records. Each public function opens its own DicomAssociation
 * with only the abstract syntaxes it needs and lets it close when the function returns. For a
 * worklist query, worklistQuery() builds the keys, DicomAssociation::find() returns one dataset
 * per match, and scheduledPatient() reads each one. Before reading, each answer is converted to
 * UTF-8 in place, so every text() call sees UTF-8.
 */
#include "dicom/DicomNetwork.h"

#include "dicom/DicomAssociation.h"
#include "dicom/DicomText.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QUtf8StringView>
#include <algorithm>

namespace
{

const QString kWorklistName = QStringLiteral("工作列表服务器");

// findAndGetOFStringArray returns every value of a multi-valued element joined by backslashes. The
// result is read as UTF-8, passed through DicomText::withoutControls, and trimmed.
QString text(DcmItem& item, const DcmTagKey& tag)
{
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return DicomText::withoutControls(QString::fromUtf8(value.c_str(), qsizetype(value.length()))).trimmed();
}

// Empty elements are return keys: the server fills them in each answer. Elements with a value are
// matching keys.
DcmDataset worklistQuery(const WorklistQuery& query)
{
    DcmDataset keys;
    // "ISO_IR 192" declares UTF-8, so the name pattern below is sent as UTF-8.
    keys.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    for (const DcmTagKey& tag :
         {DCM_AccessionNumber, DCM_ReferringPhysicianName, DCM_PatientID, DCM_PatientBirthDate,
          DCM_PatientSex, DCM_StudyInstanceUID, DCM_RequestingPhysician, DCM_RequestingService,
          DCM_RequestedProcedureDescription, DCM_AdmissionID, DCM_RequestedProcedureID})
        keys.insertEmptyElement(tag);
    const QString name = query.name.trimmed();
    // A name is wrapped in wildcards for a contains-match: "张" becomes "*张*". An empty value
    // matches every patient.
    keys.putAndInsertString(DCM_PatientName,
                            name.isEmpty() ? "" : QStringLiteral("*%1*").arg(name).toUtf8().constData());

    DcmItem* step = nullptr;
    keys.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
    // Only ultrasound steps are asked for, on the date that DicomText::dateValue() formats from
    // the query.
    step->putAndInsertString(DCM_Modality, "US");
    step->putAndInsertString(DCM_ScheduledProcedureStepStartDate,
                             DicomText::dateValue(query.date).toLatin1().constData());
    // A blank station AE title is sent empty and so matches steps for every station.
    step->putAndInsertString(DCM_ScheduledStationAETitle,
                             query.stationAeTitle.trimmed().toLatin1().constData());
    for (const DcmTagKey& tag : {DCM_ScheduledProcedureStepStartTime, DCM_ScheduledProcedureStepDescription,
                                 DCM_ScheduledProcedureStepID, DCM_ScheduledPerformingPhysicianName})
        step->insertEmptyElement(tag);
    return keys;
}

// Whether every text of the answer that depends on the character set is valid UTF-8.
bool textsAreUtf8(DcmItem& answer)
{
    // nextObject with intoSub true walks nested sequence items too, so texts inside the scheduled
    // step are checked as well.
    DcmStack stack;
    while (answer.nextObject(stack, OFTrue).good()) {
        auto* element = dynamic_cast<DcmElement*>(stack.top());
        // Only elements whose encoding follows the character set, such as names and descriptions,
        // are checked; UIDs, dates and codes are skipped.
        if (!element || !element->isAffectedBySpecificCharacterSet())
            continue;
        OFString value;
        element->getOFStringArray(value);
        if (!QUtf8StringView(value.c_str(), qsizetype(value.length())).isValidUtf8())
            return false;
    }
    return true;
}

// The answer's texts in UTF-8; a note when they may read wrongly.
QString answerInUtf8(DcmDataset& answer)
{
    OFString characterSet;
    answer.findAndGetOFStringArray(DCM_SpecificCharacterSet, characterSet);
    QString note;
    // An answer that declares no character set is left unconverted if all its texts are already
    // valid UTF-8. Otherwise it is tagged GB18030 and converted with a note to the user.
    if (characterSet.empty()) {
        // Nothing declared: UTF-8 as asked, else most likely a Chinese RIS writing GB18030.
        if (textsAreUtf8(answer))
            return {};
        answer.putAndInsertString(DCM_SpecificCharacterSet, "GB18030");
        characterSet = "GB18030";
        note = QStringLiteral("工作列表服务器没有声明字符集，部分条目已按 GB18030 读取；姓名等如显示不对，"
                              "请信息科在工作列表服务器上设置字符集（ISO_IR 192 或 GB18030）。");
    }
    // Conversion rewrites the dataset in place and sets it to UTF-8. If that fails, the texts keep
    // their original bytes and the user gets a note instead of an error.
    if (answer.convertToUTF8().bad())
        return QStringLiteral("工作列表服务器的字符集“%1”无法转换，部分条目的文字可能显示不对。")
            .arg(QString::fromLatin1(characterSet.c_str()));
    return note;
}

ScheduledPatient scheduledPatient(DcmDataset& answer)
{
    // Must run before any text() call, since it converts the dataset that text() reads.
    const QString note = answerInUtf8(answer);
    ScheduledPatient patient;
    patient.characterSetNote = note;
    patient.personName = text(answer, DCM_PatientName);
    patient.patientName = DicomText::displayName(patient.personName);
    patient.sex = DicomText::reportSex(text(answer, DCM_PatientSex));
    patient.birthDate = DicomText::date(text(answer, DCM_PatientBirthDate));
    patient.patientId = text(answer, DCM_PatientID);
    patient.admissionId = text(answer, DCM_AdmissionID);
    patient.department = text(answer, DCM_RequestingService);
    patient.referringDoctor = DicomText::displayName(text(answer, DCM_ReferringPhysicianName));
    // Falls back to the requesting physician when no referring physician is given.
    if (patient.referringDoctor.isEmpty())
        patient.referringDoctor = DicomText::displayName(text(answer, DCM_RequestingPhysician));
    patient.accessionNumber = text(answer, DCM_AccessionNumber);
    patient.studyInstanceUid = text(answer, DCM_StudyInstanceUID);
    patient.procedure = text(answer, DCM_RequestedProcedureDescription);

    DcmItem* step = nullptr;
    // A missing scheduled step leaves the date and time empty and does not fail the patient.
    if (answer.findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, step).good() && step) {
        patient.scheduledDate = DicomText::date(text(*step, DCM_ScheduledProcedureStepStartDate));
        patient.scheduledTime = DicomText::time(text(*step, DCM_ScheduledProcedureStepStartTime));
        // The requested procedure description is preferred; the step description fills in only
        // when that is empty.
        if (patient.procedure.isEmpty())
            patient.procedure = text(*step, DCM_ScheduledProcedureStepDescription);
    }
    return patient;
}

Result<QList<ScheduledPatient>> scheduledPatients(DicomAssociation& association, const WorklistQuery& query)
{
    DcmDataset keys = worklistQuery(query);
    auto answers = association.find(UID_FINDModalityWorklistInformationModel, keys);
    if (!answers)
        return failure(answers.error());
    QList<ScheduledPatient> patients;
    // Answers become patients in the order the server sent them; sorting is left to the caller.
    for (const std::unique_ptr<DcmDataset>& answer : *answers)
        patients.append(scheduledPatient(*answer));
    return patients;
}

} // namespace

namespace DicomNetwork
{

Result<> verify(const DicomStation& station, const DicomPeer& peer, const QString& peerName)
{
    // Proposes only the verification class, which is all C-ECHO needs.
    auto association = DicomAssociation::open(station, peer, peerName, {UID_VerificationSOPClass});
    if (!association)
        return failure(association.error());
    return (*association)->echo();
}

Result<QList<ScheduledPatient>> findScheduledPatients(const DicomStation& station, const DicomPeer& peer,
                                                      const WorklistQuery& query)
{
    auto association =
        DicomAssociation::open(station, peer, kWorklistName, {UID_FINDModalityWorklistInformationModel});
    if (!association)
        return failure(association.error());
    auto patients = scheduledPatients(**association, query);
    if (!patients)
        return failure(patients.error());
    // stable_sort orders by scheduled time, then display name. Patients equal on both keep the
    // server's order.
    std::stable_sort(patients->begin(), patients->end(),
                     [](const ScheduledPatient& a, const ScheduledPatient& b) {
                         if (a.scheduledTime != b.scheduledTime)
                             return a.scheduledTime < b.scheduledTime;
                         return a.patientName < b.patientName;
                     });
    return patients;
}

Result<int> verifyWorklist(const DicomStation& station, const DicomPeer& peer, const WorklistQuery& query)
{
    // Both syntaxes go on one association, so the echo and the query test the same negotiated
    // connection.
    auto association = DicomAssociation::open(
        station, peer, kWorklistName, {UID_VerificationSOPClass, UID_FINDModalityWorklistInformationModel});
    if (!association)
        return failure(association.error());
    if (Result<> echoed = (*association)->echo(); !echoed)
        return failure(echoed.error());
    auto patients = scheduledPatients(**association, query);
    // Wraps the query error so the user knows the echo succeeded and only the worklist part
    // failed.
    if (!patients)
        return failure(QStringLiteral("%1应答了连接测试，但没有回答工作列表查询：%2")
                           .arg(kWorklistName, patients.error()));
    return int(patients->size());
}

} // namespace DicomNetwork
