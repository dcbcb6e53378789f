/*
 * Defines the columns of echosysset and the two ways into an exam database: creating a new one and
 * opening an existing one. createExamDatabase makes a new file, or a table on a server, inside one
 * transaction using createExamTable. ExamDatabase::open connects, opens a cursor on echosysset,
 * refuses a table that lacks a column or carries triggers, and keeps the connection and cursor
 * together. openExamDatabase only supplies the location from the settings.
 */
#include "store/ExamDatabase.h"

#include "store/PictureTable.h"
#include "store/ServerAddress.h"
#include "store/SettingsStore.h"
#include "store/StudyTable.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

// Widest path Linux accepts (PATH_MAX), so an image path always fits.
static constexpr int ImagePathWidth = 4096;

// The static list is built on the first call, and the returned reference stays valid for the rest
// of the program. Migration relies on this order for its SELECT and INSERT positions.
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
        {ExamColumns::Result, ColumnKind::Text, 4},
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

Result<> createExamTable(SqlDatabase& database)
{
    // Order: the table, the exam-number index, the exam-date index, the identity table, and on
    // PostgreSQL the picture table. Each step runs only if every earlier one succeeded.
    Result<> made = database.createTable(ExamColumns::Table, examTableColumns());
    if (made)
        made = database.createIndex(ExamColumns::Table, ExamColumns::ExamNo);
    if (made)
        made = database.createIndex(ExamColumns::Table, ExamColumns::ExamDate);
    if (made)
        made = StudyTable::ensure(database);
    // A file's pictures are its files; a server keeps them in a table of their own.
    if (made && database.engine() == SqlEngine::PostgreSql)
        made = CompanionTables::ensure(database, PictureTable::table());
    return made;
}

Result<> createExamDatabase(const QString& location)
{
    SqlDatabase database;
    if (Result<> created = database.create(location); !created)
        return created;
    const bool onServer = database.engine() == SqlEngine::PostgreSql;
    if (onServer) {
        // On a server an existing echosysset is refused before any transaction starts, so nothing
        // there is touched.
        const Result<bool> present = database.hasTable(ExamColumns::Table);
        if (!present)
            return failure(present.error());
        if (*present)
            return failure(QStringLiteral("服务器上的数据库中已经有检查记录表 echosysset，没有新建：%1")
                               .arg(shownLocation(location)));
    }
    // Both engines make the table and its indexes in one transaction: a failure leaves
    // nothing half made.
    Result<> made = database.transaction();
    if (made)
        made = createExamTable(database);
    if (made)
        made = database.commit();
    // The connection is closed before the file is removed, and only a local file is deleted; on a
    // server the rollback alone undoes the work.
    if (!made) {
        (void)database.rollback();
        database.close();
        if (!onServer)
            QFile::remove(location);
    }
    return made;
}

Result<std::unique_ptr<ExamDatabase>> ExamDatabase::open(const QString& location)
{
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<ExamDatabase> exam(new ExamDatabase);
    if (Result<> opened = exam->m_database.open(location); !opened)
        return failure(opened.error());
    const bool onServer = exam->m_database.engine() == SqlEngine::PostgreSql;
    const QString shown = shownLocation(location);
    // Opening the cursor fails when the table is missing; hasColumns then requires all 21 columns.
    Result<TableCursor> records = TableCursor::open(exam->m_database, ExamColumns::Table);
    if (!records || !records->hasColumns(examTableColumns())) {
        if (onServer)
            return failure(QStringLiteral("数据库服务器上的数据库中没有检查记录表 echosysset 或缺少其中的列"
                                          "（可在“设置”的数据库页中点“新建”建立）：%1")
                               .arg(shown));
        return failure(
            QStringLiteral("文件不是检查记录数据库（缺少表 echosysset 或其中的列）：%1").arg(shown));
    }
    // Our tables carry no triggers; a foreign one would run on every save and could
    // rewrite other rows. (A database without the identity or picture table counts none on it.)
    for (const QString& table : {ExamColumns::Table, StudyTable::Table, PictureTable::Table}) {
        // A table that does not exist reports zero triggers, so databases without the identity or
        // picture table pass.
        const Result<int> triggers = exam->m_database.triggerCount(table);
        if (!triggers)
            return failure(triggers.error());
        if (*triggers > 0)
            return failure(
                QStringLiteral("表 %1 带有触发器，不是本系统建立的，不能使用：%2").arg(table, shown));
    }
    // The cursor is stored only after every check has passed, so a returned ExamDatabase always
    // has m_records set, which records() dereferences.
    exam->m_records = std::move(*records);
    return exam;
}

Result<std::unique_ptr<ExamDatabase>> openExamDatabase(const SettingsStore& settings)
{
    return ExamDatabase::open(settings.read(SettingsKeys::ExamDatabase));
}
