#pragma once

#include "shared/Result.h"

#include <QDate>
#include <QString>

class SqlDatabase;

// The B超号 a new report starts with: the day's number ("mdd": 1217 on 17 December)
// followed by a running number of three digits (1217001, 1217002, …), the one after the
// largest such number stored, so a new patient never meets a stored number and the
// save asks no question. A day with all 999 used goes on with four digits, then five
// (the box holds nine characters). Numbers of other years with the same day count as
// stored: the save compares numbers, not dates.
namespace ExamNumbering
{

Result<QString> nextExamNumber(SqlDatabase& database, const QDate& today);
// Opens the exam database at `location` for the look-up.
Result<QString> nextExamNumber(const QString& location, const QDate& today);

} // namespace ExamNumbering
