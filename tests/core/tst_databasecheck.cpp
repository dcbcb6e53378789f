#include "DatabaseDamage.h"
#include "ResultChecks.h"
#include "store/DatabaseCheck.h"
#include "store/ExamDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using DatabaseCheck::Condition;

class DatabaseCheckTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString path;

    // The duplicate check's lookup: the first row holding the number, through the index.
    bool findsMarkedRow()
    {
        auto exam = ExamDatabase::open(path);
        if (!exam)
            return false;
        TableCursor& records = (*exam)->records();
        return records.findFirst(ExamColumns::ExamNo, DatabaseDamage::MarkedNumber) && !records.atEnd();
    }

private slots:
    void init()
    {
        path =
            folder.filePath(QStringLiteral("exam-%1.mdb").arg(QLatin1String(QTest::currentTestFunction())));
        VERIFY_SUCCEEDS(createExamDatabase(path));
        QVERIFY(DatabaseDamage::addMarkedRows(path));
    }

    void soundFile()
    {
        const Result<DatabaseCheck::Report> report = DatabaseCheck::check(path);
        VERIFY_SUCCEEDS(report);
        QCOMPARE(report->condition, Condition::Sound);
        QVERIFY(report->problems.isEmpty());
        QVERIFY(findsMarkedRow());
    }

    // The exam number index no longer holds the number: the duplicate check would miss
    // the row. The check names it, and rebuilding the indexes after a copy repairs it.
    void damagedIndexIsRebuiltAfterACopy()
    {
        QVERIFY(DatabaseDamage::damageExamNumberIndex(path));
        QVERIFY(!findsMarkedRow());
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        const QByteArray before = damaged.readAll();

        const Result<DatabaseCheck::Report> report = DatabaseCheck::check(path);
        VERIFY_SUCCEEDS(report);
        QCOMPARE(report->condition, Condition::IndexesDamaged);
        QVERIFY(!report->problems.isEmpty());

        const QDateTime now(QDate(2002, 6, 9), QTime(10, 0, 5));
        const Result<QString> copy = DatabaseCheck::rebuildIndexes(path, now);
        VERIFY_SUCCEEDS(copy);
        QCOMPARE(*copy, path + QStringLiteral(".bak-20020609-100005"));
        QFile kept(*copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        QCOMPARE(DatabaseCheck::check(path)->condition, Condition::Sound);
        QVERIFY(findsMarkedRow());
    }

    // A damaged table page is beyond an index rebuild: the check says so, and a rebuild
    // asked for all the same reports the file as still damaged.
    void damagedTableIsNotRepaired()
    {
        QVERIFY(DatabaseDamage::damageExamTable(path));
        const Result<DatabaseCheck::Report> report = DatabaseCheck::check(path);
        VERIFY_SUCCEEDS(report);
        QCOMPARE(report->condition, Condition::Damaged);
        const Result<QString> rebuilt =
            DatabaseCheck::rebuildIndexes(path, QDateTime(QDate(2002, 6, 9), QTime(10, 0)));
        QVERIFY(!rebuilt);
        QVERIFY2(rebuilt.error().contains(QStringLiteral("已经损坏")), qPrintable(rebuilt.error()));
    }

    void notAnExamDatabase()
    {
        const QString text = folder.filePath(QStringLiteral("notes.mdb"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database at all");
        file.close();
        const Result<DatabaseCheck::Report> report = DatabaseCheck::check(text);
        QVERIFY(!report);
        QVERIFY2(report.error().contains(QStringLiteral("不是本系统的数据库")), qPrintable(report.error()));
    }
};

QTEST_GUILESS_MAIN(DatabaseCheckTest)
#include "tst_databasecheck.moc"
