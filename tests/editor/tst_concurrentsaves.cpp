#include "ExamEngines.h"
#include "ResultChecks.h"
#include "store/ExamDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMultiMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Two workstations saving into one exam database at the same moment, each a process of
// its own (tests/helpers/saving_workstation.cpp). Half their saves use exam numbers both
// use, in the same order, so the duplicate check of one meets the other's writing.
// Workstation 1 answers the duplicate question "否" (overwrite), workstation 2 "是" (a
// new row). Whoever saves a shared number first must find none and add its row without a
// question; the second must be asked. Then the table holds exactly the rows the answers
// asked for: nothing lost, nothing doubled.
class ConcurrentSavesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    static constexpr int SavesEach = 40;

    struct Save {
        int examNumber = 0;
        QString tag; // the findings text: "workstation-i"
        QString outcome;
        bool asked = false;
    };

    static QList<Save> parse(const QByteArray& output)
    {
        QList<Save> saves;
        for (const QByteArray& line : output.split('\n')) {
            const QStringList parts = QString::fromUtf8(line).split(QLatin1Char(' '));
            if (parts.size() == 4)
                saves.append({parts.at(0).toInt(), parts.at(1), parts.at(2), parts.at(3) == u'1'});
        }
        return saves;
    }

private slots:
    void twoWorkstationsSaveAtOnce()
    {
        const QString location = newExamDatabase(dir, QStringLiteral("shared.mdb"));
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/echo-test-saving-workstation");
        // Both start their first save at the same moment, after both processes are up.
        const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
        QProcess overwriting;
        QProcess adding;
        overwriting.start(program, {location, QStringLiteral("1"), QString::number(SavesEach),
                                    QStringLiteral("no"), start});
        adding.start(program, {location, QStringLiteral("2"), QString::number(SavesEach),
                               QStringLiteral("yes"), start});
        for (QProcess* process : {&overwriting, &adding}) {
            QVERIFY2(process->waitForFinished(120000), qPrintable(process->errorString()));
            // A save that was not written tells why on stderr.
            const QByteArray errors = process->readAllStandardError();
            QVERIFY2(process->exitCode() == 0 && errors.isEmpty(), errors.constData());
        }
        QList<Save> saves = parse(overwriting.readAllStandardOutput());
        QCOMPARE(saves.size(), SavesEach);
        saves += parse(adding.readAllStandardOutput());
        QCOMPARE(saves.size(), 2 * SavesEach);

        // What the table holds: the findings tags per exam number.
        QMultiMap<int, QString> stored;
        {
            auto exam = ExamDatabase::open(location);
            VERIFY_SUCCEEDS(exam);
            TableCursor& rows = (*exam)->records();
            for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext())
                stored.insert(rows.value(ExamColumns::ExamNo).toInt(),
                              rows.value(ExamColumns::Findings).toString());
        }

        QMultiMap<int, Save> byNumber;
        for (const Save& save : std::as_const(saves))
            byNumber.insert(save.examNumber, save);
        int overwrites = 0;
        for (const int number : byNumber.uniqueKeys()) {
            const QList<Save> ofNumber = byNumber.values(number);
            const auto count = [&](auto predicate) {
                return std::count_if(ofNumber.begin(), ofNumber.end(), predicate);
            };
            const QString context = QStringLiteral("exam number %1").arg(number);
            // Exactly one save found the number free, and it added a row.
            QVERIFY2(count([](const Save& s) { return !s.asked; }) == 1, qPrintable(context));
            QVERIFY2(count([](const Save& s) { return !s.asked && s.outcome == QStringLiteral("added"); }) ==
                         1,
                     qPrintable(context));
            QStringList expected;
            const auto overwrite = std::find_if(ofNumber.begin(), ofNumber.end(), [](const Save& s) {
                return s.outcome == QStringLiteral("overwritten");
            });
            if (overwrite != ofNumber.end()) {
                ++overwrites;
                expected = {overwrite->tag};
            } else {
                for (const Save& save : ofNumber)
                    expected.append(save.tag);
            }
            QStringList found = stored.values(number);
            found.sort();
            expected.sort();
            QVERIFY2(found == expected, qPrintable(QStringLiteral("%1: stored %2, expected %3")
                                                       .arg(context, found.join(u','), expected.join(u','))));
        }
        QCOMPARE(stored.uniqueKeys(), byNumber.uniqueKeys());
        QCOMPARE(byNumber.uniqueKeys().size(), SavesEach / 2 + SavesEach); // shared, and each one's own
        qInfo("shared exam numbers overwritten: %d of %d", overwrites, SavesEach / 2);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ConcurrentSavesTest test;
    return runOnBothEngines(argc, argv, test);
}

#include "tst_concurrentsaves.moc"
