#include "store/ExamDatabase.h"

#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>

// Widest path Linux accepts (PATH_MAX), so an image path always fits.
static constexpr int ImagePathWidth = 4096;

const QList<ColumnSpec>& examTableColumns()
{
    using namespace ExamColumns;
    static const QList<ColumnSpec> columns = {
        {Name, ColumnKind::Text, 10},
        {Sex, ColumnKind::Text, 2},
        {BirthDate, ColumnKind::Date, 0},
        {ExamDate, ColumnKind::Date, 0},
        {Bed, ColumnKind::Long, 0},
        {Film, ColumnKind::Long, 0},
        {Outpatient, ColumnKind::Long, 0},
        {ExamNo, ColumnKind::Long, 0},
        {Inpatient, ColumnKind::Long, 0},
        {Department, ColumnKind::Text, 20},
        {Result, ColumnKind::Text, 4},
        {Doctor, ColumnKind::Text, 10},
        {Referrer, ColumnKind::Text, 10},
        {Part, ColumnKind::Text, 50},
        {Findings, ColumnKind::Memo, 0},
        {Impression, ColumnKind::Memo, 0},
        {Image1, ColumnKind::Text, ImagePathWidth},
        {Image2, ColumnKind::Text, ImagePathWidth},
        {Image3, ColumnKind::Text, ImagePathWidth},
        {Image4, ColumnKind::Text, ImagePathWidth},
        {Fee, ColumnKind::Single, 0},
    };
    return columns;
}

bool createExamDatabase(const QString& fileName, QString& error)
{
    SqlDatabase database;
    if (!database.create(fileName)) {
        error = database.lastError();
        return false;
    }
    const bool made = database.transaction() &&
                      database.createTable(ExamColumns::Table, examTableColumns()) &&
                      database.createIndex(ExamColumns::Table, ExamColumns::ExamNo) &&
                      database.createIndex(ExamColumns::Table, ExamColumns::ExamDate) && database.commit();
    if (!made) {
        error = database.lastError();
        database.close();
        QFile::remove(fileName);
        return false;
    }
    return true;
}

std::unique_ptr<ExamDatabase> ExamDatabase::open(const QString& fileName, QString& error)
{
    std::unique_ptr<ExamDatabase> exam(new ExamDatabase);
    if (!exam->m_database.open(fileName)) {
        error = exam->m_database.lastError();
        return nullptr;
    }
    exam->m_records = std::make_unique<TableCursor>(exam->m_database, ExamColumns::Table);
    if (!exam->m_records->hasColumns(examTableColumns())) {
        error = QStringLiteral("文件不是检查记录数据库（缺少表 echosysset 或其中的列）：%1")
                    .arg(QDir::toNativeSeparators(fileName));
        return nullptr;
    }
    return exam;
}

std::unique_ptr<ExamDatabase> openExamDatabase(const SettingsStore& settings, QString& error)
{
    return ExamDatabase::open(settings.read(SettingsKeys::ExamDatabase), error);
}
