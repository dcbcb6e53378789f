/*
 * Copies a chosen worklist patient into the editor's form, overwriting each patient field,
 * including with empty values. Worklist IDs that cannot fit the numeric boxes are emptied.
 */
#include "dicom/WorklistFill.h"

#include "dicom/ScheduledPatient.h"
#include "shared/TextRules.h"

namespace
{

// Keeps only 1 to 9 ASCII digits: "123456789" stays, while "A123" and "1234567890" become empty.
QString numberBoxText(const QString& number)
{
    if (number.isEmpty() || number.size() > 9)
        return {};
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    return number;
}

} // namespace

ReportForm formWithPatient(ReportForm form, const ScheduledPatient& patient)
{
    form.patientName = patient.patientName;
    form.sex = patient.sex;
    form.birthDateText = patient.birthDate.isValid() ? TextRules::dateBoxText(patient.birthDate) : QString();
    form.outpatientNo = numberBoxText(patient.patientId);
    form.inpatientNo = numberBoxText(patient.admissionId);
    form.department = patient.department;
    form.referringDoctor = patient.referringDoctor;
    return form;
}
