#pragma once

#include <QDate>
#include <QString>

// The report in hand: what the editor, the image window, the query window and the
// report renderer pass between them. Fields stay in this order.
struct ReportRecord {
    QString ReferringDoctor;
    QString ImagePath1;
    QString ImagePath2;
    QString ImagePath3;
    QString ImagePath4;
    QString PatientName;
    QString Sex;
    QDate BirthDate;
    QDate ExamDate = zeroDate();
    QString BedNo;
    QString OutpatientNo;
    QString ExamNo;
    QString Result;
    QString Department;
    QString ExamPart;
    QString FindingsText;
    QString ImpressionText;
    QString ExamDoctor;
    QString InpatientNo;

    // The date a never-set date field holds: 30 December 1899.
    static QDate zeroDate() { return QDate(1899, 12, 30); }

    // Slot 1..4; any other slot number is a programming error.
    QString& imagePath(int slot);
    const QString& imagePath(int slot) const;
};
