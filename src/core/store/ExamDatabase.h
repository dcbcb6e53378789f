#pragma once

#include "store/SqlDatabase.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class SettingsStore;

// The exam record database: one table `echosysset`, one row per saved report.
namespace ExamColumns
{
inline const QString Table = QStringLiteral("echosysset");
inline const QString Name = QStringLiteral("姓名");
inline const QString Sex = QStringLiteral("性别");
inline const QString BirthDate = QStringLiteral("出生日期");
inline const QString ExamDate = QStringLiteral("就诊日期");
inline const QString Bed = QStringLiteral("床号");
inline const QString Film = QStringLiteral("片号");
inline const QString Outpatient = QStringLiteral("门诊号");
inline const QString ExamNo = QStringLiteral("B超号");
inline const QString Inpatient = QStringLiteral("住院号");
inline const QString Department = QStringLiteral("科别");
inline const QString Result = QStringLiteral("结果");
inline const QString Doctor = QStringLiteral("检查医师");
inline const QString Referrer = QStringLiteral("送检医师");
inline const QString Part = QStringLiteral("检查部位");
inline const QString Findings = QStringLiteral("图像特征");
inline const QString Impression = QStringLiteral("超声提示");
inline const QString Image1 = QStringLiteral("图1");
inline const QString Image2 = QStringLiteral("图2");
inline const QString Image3 = QStringLiteral("图3");
inline const QString Image4 = QStringLiteral("图4");
inline const QString Fee = QStringLiteral("收费");
} // namespace ExamColumns

// The 21 columns of `echosysset` in their order, with kinds and widths.
const QList<ColumnSpec>& examTableColumns();

// Makes a new exam database holding an empty `echosysset` (plus indexes on the exam
// number and the exam date for quick lookups) and the rows' DICOM identity table (on a server also the
// rows' picture table): a new file, or on a server
// (a postgresql:// location) the table in a database that does not hold one yet. An existing file or table is
// refused and left untouched; nothing half made stays.
Result<> createExamDatabase(const QString& location);
// Makes `echosysset`, its indexes and the identity table in an open database, inside the caller's
// transaction (both engines roll the table back with it).
Result<> createExamTable(SqlDatabase& database);

// An open exam database with a cursor on `echosysset`, released together.
class ExamDatabase final
{
public:
    // Opens the file or connects to the server and checks that it holds `echosysset`
    // with all its columns and no triggers.
    static Result<std::unique_ptr<ExamDatabase>> open(const QString& location);

    SqlDatabase& database() { return m_database; }
    TableCursor& records() { return *m_records; }

private:
    ExamDatabase() = default;

    SqlDatabase m_database;
    std::optional<TableCursor> m_records;
};

// Opens the exam database named by the setting mdb/mdb.
Result<std::unique_ptr<ExamDatabase>> openExamDatabase(const SettingsStore& settings);
