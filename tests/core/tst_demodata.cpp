#include "store/DemoExamData.h"
#include "store/ExamDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class DemoDataTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    static QByteArray digest(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

private slots:
    void rowsLookReal()
    {
        const QString path = dir.filePath(QStringLiteral("demo.mdb"));
        QString error;
        QVERIFY(createExamDatabase(path));
        // Enough rows to cross a new year, so exam numbers repeat.
        QVERIFY2(fillExamDatabase(path, 50000, error), qPrintable(error));

        auto exam = ExamDatabase::open(path);
        QVERIFY(exam);
        TableCursor& records = (*exam)->records();
        QCOMPARE(records.rowCount().value_or(-1), qint64(50000));
        QDate previous;
        int nullBeds = 0;
        int longFindings = 0;
        for (auto step = records.moveFirst(); step && !records.atEnd(); step = records.moveNext()) {
            const QDate date = records.value(ExamColumns::ExamDate).toDate();
            QVERIFY(date.isValid() && date >= previous);
            previous = date;
            QVERIFY(!records.isNull(ExamColumns::Result));
            QVERIFY(!records.isNull(ExamColumns::Fee));
            nullBeds += records.isNull(ExamColumns::Bed) ? 1 : 0;
            longFindings += records.value(ExamColumns::Findings).toString().size() > 300 ? 1 : 0;
            // Every text respects its column's width, as a save through the program would.
            for (const ColumnSpec& column : records.columns()) {
                if (column.kind == ColumnKind::Text)
                    QVERIFY(records.value(column.name).toString().size() <= column.width);
            }
        }
        QVERIFY(previous.year() > 2000);
        QVERIFY(nullBeds > 10000 && nullBeds < 50000);
        QVERIFY(longFindings > 0);

        QSqlQuery query((*exam)->database().connection());
        QVERIFY(query.exec(QStringLiteral(
            "SELECT count(*) FROM (SELECT 1 FROM echosysset GROUP BY \"B超号\" HAVING count(*) > 1)")));
        QVERIFY(query.next());
        QVERIFY(query.value(0).toInt() > 0);
    }

    void sameSeedSameRowsAndFailureAddsNothing()
    {
        QString error;
        const QString a = dir.filePath(QStringLiteral("a.mdb"));
        const QString b = dir.filePath(QStringLiteral("b.mdb"));
        QVERIFY(createExamDatabase(a) && createExamDatabase(b));
        QVERIFY(fillExamDatabase(a, 300, error, 7));
        QVERIFY(fillExamDatabase(b, 300, error, 7));
        QCOMPARE(digest(a), digest(b));

        const QString missing = dir.filePath(QStringLiteral("missing.mdb"));
        QVERIFY(!fillExamDatabase(missing, 10, error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_GUILESS_MAIN(DemoDataTest)
#include "tst_demodata.moc"
