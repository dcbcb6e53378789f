/*
 * Tests that an exam database is created with the expected columns, indexes and DICOM identity
 * table, that creating one again keeps its rows, that opening through the settings refuses unset,
 * foreign and trigger-bearing databases, and that columns a save leaves out read as null.
 * ExamDatabaseTest is handed to runOnBothEngines, so it must not depend on the engine except where
 * it asks onServer(). ExamDatabaseFileTest is passed separately and checks what only a file has.
 * Every test takes fresh locations inside the class's QTemporaryDir, so tests in one run never
 * share a database.
 */
#include "ExamEngines.h"
#include "ResultChecks.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/SettingsStore.h"
#include "store/StudyTable.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Runs on both engines: every exam database comes from newExamDatabase().
class ExamDatabaseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Runs the SQLite or the server form of a catalogue query, chosen by onServer(), and returns
    // the first column of every row as text. A failed query calls qFatal and stops the whole run,
    // because every caller compares the list it returns.
    static QStringList catalogue(SqlDatabase& db, const QString& sqliteStatement,
                                 const QString& serverStatement)
    {
        QSqlQuery query(db.connection());
        if (!query.exec(onServer() ? serverStatement : sqliteStatement))
            qFatal("cannot read the catalogue: %s", qPrintable(query.lastError().text()));
        QStringList lines;
        while (query.next())
            lines.append(query.value(0).toString());
        return lines;
    }

private slots:
    void createdTableHasTheColumnsInOrder()
    {
        const QString location = newExamDatabase(dir, QStringLiteral("exam.mdb"));

        SqlDatabase db;
        VERIFY_SUCCEEDS(db.open(location));
        // Each line is "name type" in stored column order. SQLite orders by cid and the server by
        // attnum, where attnum > 0 leaves out the server's system columns.
        const QStringList layout = catalogue(
            db,
            QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info('echosysset') ORDER BY cid"),
            QStringLiteral("SELECT attname || ' ' || format_type(atttypid, atttypmod) FROM pg_attribute "
                           "WHERE attrelid = 'echosysset'::regclass AND attnum > 0 ORDER BY attnum"));
        // The expected layout is one string joined by '|' and split at the comparison, so it reads
        // in column order.
        QString expected = QString::fromUtf8(
            "姓名 TEXT(10)|性别 TEXT(2)|出生日期 DATE|就诊日期 DATE|床号 INTEGER|片号 INTEGER|门诊号 "
            "INTEGER|"
            "B超号 INTEGER|住院号 INTEGER|科别 TEXT(20)|结果 TEXT(4)|检查医师 TEXT(10)|送检医师 TEXT(10)|"
            "检查部位 TEXT(50)|图像特征 TEXT|超声提示 TEXT|图1 TEXT(4096)|图2 TEXT(4096)|图3 TEXT(4096)|"
            "图4 TEXT(4096)|收费 REAL");
        // The server names the same kinds its own way and keeps the bookmark in a last column.
        if (onServer())
            expected = expected.replace(QStringLiteral("TEXT("), QStringLiteral("character varying("))
                           .toLower()
                           .replace(QStringLiteral("b超号"), QStringLiteral("B超号")) +
                       QStringLiteral("|rowid bigint");
        // On the server the whole expected text is lowercased, to match lowercase type names such
        // as integer and date. That also lowers the B of B超号, which the replace puts back before
        // rowid bigint is appended.
        QCOMPARE(layout, expected.split(QLatin1Char('|')));
        // A table just made holds no rows. value_or(-1) makes a failed count show as -1, not as a
        // passing 0.
        QCOMPARE(ExamDatabase::open(location).value()->records().rowCount().value_or(-1), qint64(0));
        // The server query leaves out echosysset_pkey, so both engines must list just the same two
        // named indexes.
        const QStringList indexed =
            catalogue(db,
                      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                     "AND tbl_name = 'echosysset' ORDER BY name"),
                      QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = 'echosysset' "
                                     "AND indexname <> 'echosysset_pkey' ORDER BY indexname"));
        // Exactly two indexes, one on the exam number and one on the exam date, sorted by name.
        QCOMPARE(indexed, (QStringList{QString::fromUtf8("echosysset_B超号"),
                                       QString::fromUtf8("echosysset_就诊日期")}));
        // Beside it, the rows' DICOM identity table.
        QCOMPARE(StudyTable::present(db).value_or(false), true);
    }

    // A second "new" over an exam database keeps every row.
    void createRefusesAnExistingDatabase()
    {
        // The row is written inside a scope, so the exam handle is gone before createExamDatabase
        // is tried on the same location.
        const QString location = newExamDatabase(dir, QStringLiteral("old.mdb"));
        {
            auto exam = ExamDatabase::open(location);
            VERIFY_SUCCEEDS(exam);
            TableCursor& records = (*exam)->records();
            records.addNew();
            QVERIFY(records.setValue(ExamColumns::Name, QString::fromUtf8("张三")));
            QVERIFY(records.update());
        }
        // Creating over an existing exam database must fail, with a message containing 已经.
        const Result<> again = createExamDatabase(location);
        QVERIFY(!again);
        QVERIFY2(again.error().contains(QString::fromUtf8("已经")), qPrintable(again.error()));
        // Reopening afterwards must still find the row written above.
        auto exam = ExamDatabase::open(location);
        VERIFY_SUCCEEDS(exam);
        VERIFY_SUCCEEDS((*exam)->records().moveFirst());
        QCOMPARE((*exam)->records().value(ExamColumns::Name).toString(), QString::fromUtf8("张三"));
    }

    // One SettingsStore is reused throughout; each step overwrites the ExamDatabase key and calls
    // openExamDatabase again.
    void openThroughTheSettings()
    {
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        // An empty location is refused with 没有指定 before any database is touched.
        settings.write(SettingsKeys::ExamDatabase, QString());
        const auto unset = openExamDatabase(settings);
        QVERIFY(!unset);
        QVERIFY2(unset.error().contains(QString::fromUtf8("没有指定")), qPrintable(unset.error()));

        // A database without the exam table: on a file the phrase dictionary, on the
        // server a database nobody made the table in.
        QString foreign = newEmptyLocation(dir, QStringLiteral("Systemdoc.mdb"));
        // On a file the phrase dictionary gives the database other tables. On the server the empty
        // location alone already lacks the exam table.
        if (!onServer())
            VERIFY_SUCCEEDS(createPhraseDictionary(foreign));
        settings.write(SettingsKeys::ExamDatabase, foreign);
        const auto wrongKind = openExamDatabase(settings);
        QVERIFY(!wrongKind);
        // The refusal names the missing table.
        QVERIFY2(wrongKind.error().contains(QStringLiteral("echosysset")), qPrintable(wrongKind.error()));

        // The right tables, but a trigger on one of them that would rewrite other rows on
        // every save.
        for (const QString& table : {QStringLiteral("echosysset"), QStringLiteral("echostudy")}) {
            // The table name goes into the file name, so the two triggers sit in separate
            // databases and each is refused on its own.
            const QString triggered = newExamDatabase(dir, QStringLiteral("triggered-%1.mdb").arg(table));
            {
                SqlDatabase database;
                VERIFY_SUCCEEDS(database.open(triggered));
                // The server needs a plpgsql trigger function before the trigger can run it.
                // SQLite takes the UPDATE inline in the trigger body.
                if (onServer()) {
                    VERIFY_SUCCEEDS(database.exec(QString::fromUtf8(
                        "CREATE FUNCTION rewrite() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$BEGIN UPDATE echosysset SET \"姓名\" = 'x'; RETURN NULL; END$$")));
                    VERIFY_SUCCEEDS(database.exec(
                        QStringLiteral("CREATE TRIGGER rewrite AFTER INSERT ON %1 EXECUTE FUNCTION rewrite()")
                            .arg(table)));
                } else {
                    VERIFY_SUCCEEDS(
                        database.exec(QString::fromUtf8("CREATE TRIGGER rewrite AFTER INSERT ON %1 "
                                                        "BEGIN UPDATE echosysset SET 姓名 = 'x'; END")
                                          .arg(table)));
                }
            }
            settings.write(SettingsKeys::ExamDatabase, triggered);
            const auto withTrigger = openExamDatabase(settings);
            QVERIFY(!withTrigger);
            // The refusal must name both 触发器 and the table that carries the trigger.
            QVERIFY2(withTrigger.error().contains(QStringLiteral("触发器")) &&
                         withTrigger.error().contains(table),
                     qPrintable(withTrigger.error()));
        }

        // Finally a proper exam database opens. Its location is the one written in the settings,
        // and it holds no rows.
        const QString location = newExamDatabase(dir, QStringLiteral("settings-exam.mdb"));
        settings.write(SettingsKeys::ExamDatabase, location);
        auto exam = openExamDatabase(settings);
        VERIFY_SUCCEEDS(exam);
        QCOMPARE((*exam)->database().location(), location);
        QCOMPARE((*exam)->records().rowCount().value_or(-1), qint64(0));
    }

    // A save that fills only some inputs: the other columns read as null.
    void unwrittenColumnsReadNull()
    {
        // The inputs fill only the exam number, result, fee and exam date, so every other column
        // reads as null.
        auto exam = ExamDatabase::open(newExamDatabase(dir, QStringLiteral("nulls.mdb")));
        VERIFY_SUCCEEDS(exam);
        TableCursor& records = (*exam)->records();
        records.addNew();
        QVERIFY(records.setValue(ExamColumns::ExamNo, 1214));
        QVERIFY(records.setValue(ExamColumns::Result, QString::fromUtf8("阴性")));
        // A fee of zero is written, and the check further down shows it reads back as a zero, not
        // as a null.
        QVERIFY(records.setValue(ExamColumns::Fee, 0));
        QVERIFY(records.setValue(ExamColumns::ExamDate, QDate(2002, 6, 9)));
        // Eleven characters exceed the name column's ten. setValue refuses it and names the
        // column, while update still saves the values set before.
        const Result<> tooLong =
            records.setValue(ExamColumns::Name, QString::fromUtf8("一二三四五六七八九十一"));
        QVERIFY(!tooLong);
        QVERIFY(tooLong.error().contains(ExamColumns::Name));
        QVERIFY(records.update());

        // findFirst positions the cursor on the row with exam number 1214; atEnd being false means
        // it was found.
        VERIFY_SUCCEEDS(records.findFirst(ExamColumns::ExamNo, 1214));
        QVERIFY(!records.atEnd());
        for (const QString& column :
             {ExamColumns::Bed, ExamColumns::Department, ExamColumns::Doctor, ExamColumns::Referrer,
              ExamColumns::Name, ExamColumns::Film, ExamColumns::Image1})
            QVERIFY2(records.isNull(column), qPrintable(column));
        // The fee column is REAL, so it is compared as a float.
        QCOMPARE(records.value(ExamColumns::Fee).toFloat(), 0.0f);
        QVERIFY(!records.isNull(ExamColumns::Fee));
        QCOMPARE(records.value(ExamColumns::Result).toString(), QString::fromUtf8("阴性"));
        QCOMPARE(records.value(ExamColumns::ExamDate).toDate(), QDate(2002, 6, 9));
    }
};

// What only a file has: its bytes and its folder.
class ExamDatabaseFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // createExamDatabase must refuse an existing file without changing a byte. In a folder that
    // does not exist it fails with a non-empty message and leaves no file behind.
    void createLeavesExistingFilesAndMissingFoldersAlone()
    {
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QVERIFY(!createExamDatabase(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);

        const QString nowhere = dir.filePath(QStringLiteral("nofolder/new.mdb"));
        const Result<> nowhereMade = createExamDatabase(nowhere);
        QVERIFY(!nowhereMade);
        QVERIFY(!nowhereMade.error().isEmpty());
        QVERIFY(!QFile::exists(nowhere));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ExamDatabaseTest shared;
    ExamDatabaseFileTest files;
    // The shared test object and the list of file-only tests are handed to runOnBothEngines
    // separately; its return value is the process exit code.
    return runOnBothEngines(argc, argv, shared, {&files});
}
#include "tst_examdatabase.moc"
