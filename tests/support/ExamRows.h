#pragma once

#include <QString>

// A generated month of examinations for the register book tests: row i has the exam
// number 100000 + i, a visit date in June 2002, an impression of one to three lines
// (some with line breaks), and every tenth row no birth date. Written through the
// engine layer in one transaction into a new exam database; false when it cannot be made.
bool writeExamMonth(const QString& path, int rows);
