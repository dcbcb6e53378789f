#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// One stored examination: column name -> value; a column left out stays null.
using ExamRow = QVariantMap;

// Appends the rows to the exam database at path (a file made first when missing, or a
// server database with the table) through the table cursor, as a save writes them.
// Aborts the test program when it cannot.
void writeExamRows(const QString& path, const QList<ExamRow>& rows);

// Writes a value into one column of the row with this bookmark as it is, past the
// write layer's checks: for rows damaged by another program (a visit date that is no date).
void storeRaw(const QString& path, qint64 bookmark, const QString& column, const QVariant& value);
