#pragma once

#include "editor/ReportEntry.h"

struct ScheduledPatient;

// The editor's form after choosing a scheduled patient: name, sex, birth date, the
// outpatient number from the patient ID and the inpatient number from the admission
// ID, department and referring doctor. Every one of these fields is replaced, so nothing
// of a patient chosen before stays: what the worklist leaves empty is emptied, and so is
// a number box when the worklist's number is not one it can hold (the exam table keeps
// these numbers as whole numbers of at most nine digits).
ReportForm formWithPatient(ReportForm form, const ScheduledPatient& patient);
