#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Conversions between the report's texts and DICOM values (all text in UTF-8,
// character set ISO_IR 192).
namespace DicomText
{

// A person name value ("Wang^Xiaoming=王^小明") as a doctor writes it: the ideographic
// group when there is one, else the alphabetic one, else the phonetic one; family,
// given and middle name in that order (prefix and suffix dropped); ideographic parts
// run together ("王小明"), alphabetic ones are joined by spaces ("Wang Xiaoming").
QString displayName(const QString& personName);
// A typed name as a person name value. Family and given name cannot be told apart in
// a typed name, so it goes whole into the family name, of the ideographic group when
// it is written in Chinese ("=王小明") and of the alphabetic group otherwise; without
// the characters that separate parts, groups and values in DICOM.
QString personName(const QString& displayName);

// The text without control characters: ISO 2022 escape sequences (ESC and the bytes
// that belong to it), the other C0 controls, DEL and the C1 controls.
QString withoutControls(const QString& text);

// The side an exam part names, as a Laterality value: "L" when every part it lists
// starts with 左 ("左肾", "左乳腺、左腋窝"), "R" likewise for 右, else empty (both sides,
// no side, or an organ that has none).
QString laterality(const QString& examPart);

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
