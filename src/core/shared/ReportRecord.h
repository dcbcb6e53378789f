#pragma once

#include <QDate>
#include <QString>

// The report in hand: what the editor, the image window, the query window and the
// report renderer pass between them. Fields stay in this order.
struct ReportRecord {
    QString referringDoctor;
    QString imagePath1;
    QString imagePath2;
    QString imagePath3;
    QString imagePath4;
    QString patientName;
    QString sex;
    QDate birthDate;
    QDate examDate = zeroDate();
    QString bedNo;
    QString outpatientNo;
    QString examNo;
    QString result;
    QString department;
    QString examPart;
    QString findingsText;
    QString impressionText;
    QString examDoctor;
    QString inpatientNo;

    // The date a never-set date field holds: 30 December 1899.
    static QDate zeroDate() { return QDate(1899, 12, 30); }

    // Slot 1..4; any other slot number is a programming error.
    QString& imagePath(int slot);
    const QString& imagePath(int slot) const;

    bool operator==(const ReportRecord&) const = default;
};
