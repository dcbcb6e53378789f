#pragma once

#include "shared/Result.h"

#include <QDate>
#include <QString>

// Demonstration and benchmark data for `echosysset`: realistic rows whose visit dates run
// forward from the first day to the last, spread evenly over the days between, as a
// room's work fills the table. Exam numbers restart each year (so they repeat), optional
// inputs are often null, and some findings are long. The same plan gives the same rows.
struct DemoDataPlan {
    qint64 rows = 0;
    QDate firstDay;
    QDate lastDay;
    quint32 seed = 1;
};

// A department's pace, about 120 exams a day, with the last ones on lastDay:
// a million rows reach back some 23 years.
DemoDataPlan demoPlanEndingOn(const QDate& lastDay, qint64 rows, quint32 seed = 1);

// Appends the planned rows to an existing exam database in one transaction through one
// prepared statement (a million rows take seconds). On failure nothing is added.
Result<> fillExamDatabase(const QString& fileName, const DemoDataPlan& plan);

// A generated exam file in the temporary folder, made once and kept between runs of the
// benchmarks (a million rows take a while): `fileName` there holding the planned rows. A
// file of another row count is made again.
Result<QString> keptDemoDatabase(const QString& fileName, const DemoDataPlan& plan);
