#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Conversions between the report's texts and DICOM values (all text in UTF-8,
// character set ISO_IR 192).
namespace DicomText
{

// A person name value ("Wang^Xiaoming=王^小明") as a doctor writes it: the ideographic
// group when there is one, else the alphabetic one; ideographic parts run together
// ("王小明"), alphabetic ones are joined by spaces ("Wang Xiaoming").
QString displayName(const QString& personName);
// A typed name as a person name value: the whole name as family name, without the
// characters that separate parts, groups and values in DICOM.
QString personName(const QString& displayName);

// "M"/"F" as "男"/"女"; anything else as no sex.
QString reportSex(const QString& dicomSex);
// "男"/"女" as "M"/"F", another text as "O", none as empty.
QString dicomSex(const QString& reportSex);

// DA "YYYYMMDD" (also the old "YYYY.MM.DD"); an invalid date when it is none.
QDate date(const QString& value);
QString dateValue(const QDate& date); // empty for an invalid date
// TM "HHMMSS" with optional fraction; an invalid time when it is none.
QTime time(const QString& value);
QString timeValue(const QTime& time);

// At most `characters` characters (value representations limit characters, not bytes).
QString limited(const QString& text, int characters);

} // namespace DicomText
