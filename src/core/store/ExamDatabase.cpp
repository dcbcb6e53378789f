#include "store/ExamDatabase.h"

#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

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

Result<> createExamDatabase(const QString& fileName)
{
    SqlDatabase database;
    if (Result<> created = database.create(fileName); !created)
        return created;
    Result<> made = database.transaction();
    if (made)
        made = database.createTable(ExamColumns::Table, examTableColumns());
    if (made)
        made = database.createIndex(ExamColumns::Table, ExamColumns::ExamNo);
    if (made)
        made = database.createIndex(ExamColumns::Table, ExamColumns::ExamDate);
    if (made)
        made = database.commit();
    if (!made) {
        database.close();
        QFile::remove(fileName);
    }
    return made;
}

Result<std::unique_ptr<ExamDatabase>> ExamDatabase::open(const QString& fileName)
{
    std::unique_ptr<ExamDatabase> exam(new ExamDatabase);
    if (Result<> opened = exam->m_database.open(fileName); !opened)
        return failure(opened.error());
    Result<TableCursor> records = TableCursor::open(exam->m_database, ExamColumns::Table);
    if (!records || !records->hasColumns(examTableColumns()))
        return failure(QStringLiteral("文件不是检查记录数据库（缺少表 echosysset 或其中的列）：%1")
                           .arg(QDir::toNativeSeparators(fileName)));
    // Our files carry no triggers; one from a foreign file would run on every save and
    // could rewrite other rows.
    QSqlQuery triggers(exam->m_database.connection());
    if (Result<> asked = exam->m_database.prepare(
            triggers, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"));
        !asked)
        return failure(asked.error());
    if (Result<> asked = exam->m_database.exec(triggers); !asked)
        return failure(asked.error());
    if (triggers.next() && triggers.value(0).toInt() > 0)
        return failure(QStringLiteral("文件不是本系统建立的检查记录数据库（其中带有触发器），不能使用：%1")
                           .arg(QDir::toNativeSeparators(fileName)));
    exam->m_records = std::move(*records);
    return exam;
}

Result<std::unique_ptr<ExamDatabase>> openExamDatabase(const SettingsStore& settings)
{
    return ExamDatabase::open(settings.read(SettingsKeys::ExamDatabase));
}
