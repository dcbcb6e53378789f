#include "dicom/WorklistFill.h"

#include "dicom/ScheduledPatient.h"
#include "shared/TextRules.h"

namespace
{

bool fitsNumberBox(const QString& number)
{
    if (number.isEmpty() || number.size() > 9)
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void fill(QString& field, const QString& value)
{
    if (!value.isEmpty())
        field = value;
}

} // namespace

ReportForm formWithPatient(ReportForm form, const ScheduledPatient& patient)
{
    fill(form.patientName, patient.patientName);
    fill(form.sex, patient.sex);
    if (patient.birthDate.isValid())
        form.birthDateText = TextRules::dateBoxText(patient.birthDate);
    if (fitsNumberBox(patient.patientId))
        form.outpatientNo = patient.patientId;
    if (fitsNumberBox(patient.admissionId))
        form.inpatientNo = patient.admissionId;
    fill(form.department, patient.department);
    fill(form.referringDoctor, patient.referringDoctor);
    return form;
}
