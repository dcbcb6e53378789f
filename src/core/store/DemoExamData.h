#pragma once

#include <QString>

// Demonstration and benchmark data: appends `rows` realistic rows to `echosysset` of an
// existing exam database. Dates run forward over the years like a real room's work, exam
// numbers restart each year (so they repeat), optional inputs are often null, and some
// findings are long. One transaction and one prepared statement: a million rows take
// seconds. The same seed gives the same rows. False with a Chinese message on failure;
// nothing is added then.
bool fillExamDatabase(const QString& fileName, qint64 rows, QString& error, quint32 seed = 1);
