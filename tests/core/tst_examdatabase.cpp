#include "ResultChecks.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/SettingsStore.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class ExamDatabaseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void createdTableHasTheColumnsInOrder()
    {
        const QString path = dir.filePath(QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(path));

        SqlDatabase db;
        QVERIFY(db.open(path));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("PRAGMA table_info(echosysset)")));
        QStringList layout;
        while (query.next())
            layout.append(query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString());
        const QStringList expected =
            QString::fromUtf8(
                "姓名 TEXT(10)|性别 TEXT(2)|出生日期 DATE|就诊日期 DATE|床号 INTEGER|片号 INTEGER|门诊号 "
                "INTEGER|"
                "B超号 INTEGER|住院号 INTEGER|科别 TEXT(20)|结果 TEXT(4)|检查医师 TEXT(10)|送检医师 TEXT(10)|"
                "检查部位 TEXT(50)|图像特征 TEXT|超声提示 TEXT|图1 TEXT(4096)|图2 TEXT(4096)|图3 TEXT(4096)|"
                "图4 TEXT(4096)|收费 REAL")
                .split(QLatin1Char('|'));
        QCOMPARE(layout, expected);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM echosysset")) && query.next());
        QCOMPARE(query.value(0).toInt(), 0);
        QVERIFY(
            query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name")));
        QStringList indexed;
        while (query.next())
            indexed.append(query.value(0).toString());
        QCOMPARE(indexed, (QStringList{QString::fromUtf8("echosysset_B超号"),
                                       QString::fromUtf8("echosysset_就诊日期")}));
    }

    void createRefusesAnExistingFile()
    {
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(path));
        {
            auto exam = ExamDatabase::open(path);
            VERIFY_SUCCEEDS(exam);
            TableCursor& records = (*exam)->records();
            records.addNew();
            QVERIFY(records.setValue(ExamColumns::Name, QString::fromUtf8("张三")));
            QVERIFY(records.update());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const Result<> again = createExamDatabase(path);
        QVERIFY(!again);
        QVERIFY2(again.error().contains(QString::fromUtf8("已经存在")), qPrintable(again.error()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);

        // A folder that does not exist: refused, nothing left behind.
        const QString nowhere = dir.filePath(QStringLiteral("nofolder/new.mdb"));
        const Result<> nowhereMade = createExamDatabase(nowhere);
        QVERIFY(!nowhereMade);
        QVERIFY(!nowhereMade.error().isEmpty());
        QVERIFY(!QFile::exists(nowhere));
    }

    void openThroughTheSettings()
    {
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        const auto unset = openExamDatabase(settings);
        QVERIFY(!unset);
        QVERIFY2(unset.error().contains(QString::fromUtf8("没有指定")), qPrintable(unset.error()));

        // An SQLite file of ours, but the phrase dictionary, is not an exam database.
        const QString dictionary = dir.filePath(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
        settings.write(SettingsKeys::ExamDatabase, dictionary);
        const auto wrongKind = openExamDatabase(settings);
        QVERIFY(!wrongKind);
        QVERIFY2(wrongKind.error().contains(QString::fromUtf8("不是检查记录数据库")),
                 qPrintable(wrongKind.error()));

        // The right table, but a trigger that would rewrite other rows on every save.
        const QString triggered = dir.filePath(QStringLiteral("triggered.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(triggered));
        {
            SqlDatabase database;
            VERIFY_SUCCEEDS(database.open(triggered));
            VERIFY_SUCCEEDS(database.exec(QStringLiteral("CREATE TRIGGER rewrite AFTER INSERT ON echosysset "
                                                         "BEGIN UPDATE echosysset SET 姓名 = 'x'; END")));
        }
        settings.write(SettingsKeys::ExamDatabase, triggered);
        const auto withTrigger = openExamDatabase(settings);
        QVERIFY(!withTrigger);
        QVERIFY2(withTrigger.error().contains(QStringLiteral("触发器")), qPrintable(withTrigger.error()));

        const QString path = dir.filePath(QStringLiteral("settings-exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(path));
        settings.write(SettingsKeys::ExamDatabase, path);
        auto exam = openExamDatabase(settings);
        VERIFY_SUCCEEDS(exam);
        QCOMPARE((*exam)->database().location(), path);
        QCOMPARE((*exam)->records().rowCount().value_or(-1), qint64(0));
    }

    // A save that fills only some inputs: the other columns read as null.
    void unwrittenColumnsReadNull()
    {
        const QString path = dir.filePath(QStringLiteral("nulls.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(path));
        auto exam = ExamDatabase::open(path);
        VERIFY_SUCCEEDS(exam);
        TableCursor& records = (*exam)->records();
        records.addNew();
        QVERIFY(records.setValue(ExamColumns::ExamNo, 1214));
        QVERIFY(records.setValue(ExamColumns::Result, QString::fromUtf8("阴性")));
        QVERIFY(records.setValue(ExamColumns::Fee, 0));
        QVERIFY(records.setValue(ExamColumns::ExamDate, QDate(2002, 6, 9)));
        const Result<> tooLong =
            records.setValue(ExamColumns::Name, QString::fromUtf8("一二三四五六七八九十一"));
        QVERIFY(!tooLong);
        QVERIFY(tooLong.error().contains(ExamColumns::Name));
        QVERIFY(records.update());

        VERIFY_SUCCEEDS(records.findFirst(ExamColumns::ExamNo, 1214));
        QVERIFY(!records.atEnd());
        for (const QString& column :
             {ExamColumns::Bed, ExamColumns::Department, ExamColumns::Doctor, ExamColumns::Referrer,
              ExamColumns::Name, ExamColumns::Film, ExamColumns::Image1})
            QVERIFY2(records.isNull(column), qPrintable(column));
        QCOMPARE(records.value(ExamColumns::Fee).toFloat(), 0.0f);
        QVERIFY(!records.isNull(ExamColumns::Fee));
        QCOMPARE(records.value(ExamColumns::Result).toString(), QString::fromUtf8("阴性"));
        QCOMPARE(records.value(ExamColumns::ExamDate).toDate(), QDate(2002, 6, 9));
    }
};

QTEST_GUILESS_MAIN(ExamDatabaseTest)
#include "tst_examdatabase.moc"
