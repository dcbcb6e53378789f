/*
 * Tests copying SQLite exam files onto databases of the test server, both through
 * ExamMigration::copyExamFile and through the echo-migrate command beside the test binary.
 * sourceFile writes a new numbered file by inserting raw rows, so it can hold values the server's
 * columns refuse. target makes a fresh server database in one of three states, copy runs the
 * migration with a fixed storage time, and namesOn reads the names back in stored order. The cases
 * cover the target's state and the append flag, DICOM identities, picture files, the fidelity of
 * each value type, refused rows and sources, damaged files and the command's exit codes.
 */
#include "DatabaseDamage.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "SampleReport.h"
#include "store/ExamDatabase.h"
#include "store/ExamMigration.h"
#include "store/PhraseDictionary.h"
#include "store/PictureCache.h"
#include "store/StudyTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using Row = QVariantMap; // column name -> value as SQLite stores it

// Copies of exam files onto the test server: the target's state, the values that
// arrive, rows and sources that are refused, and the command itself.
class MigrateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Counts source files so each sourceFile call writes a new name in the shared temporary
    // folder.
    int files = 0;

    // NoTable is an empty server database, EmptyTable has the exam table made, and OneRowHeld also
    // holds one row named 旧.
    enum class TargetState { NoTable, EmptyTable, OneRowHeld };

    // An exam file holding these rows in this stored order. Values go in as given, so a
    // row may hold what SQLite keeps but the server's columns refuse.
    QString sourceFile(const QList<Row>& rows)
    {
        // The file is made with createExamDatabase first, so the raw inserts go into a real exam
        // table. A failure here stops the run.
        const QString path = dir.filePath(QStringLiteral("source-%1.mdb").arg(++files));
        if (const Result<> created = createExamDatabase(path); !created)
            qFatal("cannot make %s: %s", qPrintable(path), qPrintable(created.error()));
        SqlDatabase db;
        // filled holds the first failure. Every later step runs only while it is still a success,
        // so a single check after the commit reports whichever step failed. All rows are written
        // in one transaction.
        Result<> filled = db.open(path);
        if (filled)
            filled = db.transaction();
        for (const Row& row : rows) {
            QSqlQuery insert(db.connection());
            QStringList names;
            // QVariantMap iterates in key order. The names here and the bound values below walk
            // the same map in the same order, so each value meets its column.
            for (auto it = row.begin(); it != row.end(); ++it)
                names.append(quoteIdentifier(it.key()));
            QStringList marks;
            marks.fill(QStringLiteral("?"), names.size());
            if (filled)
                filled = db.prepare(insert, QStringLiteral("INSERT INTO echosysset (%1) VALUES (%2)")
                                                .arg(names.join(u','), marks.join(u',')));
            for (const QVariant& value : row)
                insert.addBindValue(value);
            if (filled)
                filled = db.exec(insert);
        }
        if (filled)
            filled = db.commit();
        if (!filled)
            qFatal("cannot fill %s: %s", qPrintable(path), qPrintable(filled.error()));
        return path;
    }

    // Every copy gets the same storage time, so no outcome depends on when the test runs.
    static inline const QDateTime kStoredAt{QDate(2026, 12, 17), QTime(9, 30)};

    // An unreadable or missing file yields an empty array, which then differs from any real
    // picture's bytes.
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Row i gets exam number 100 - i, so the numbers run against the stored order. For example, 丙,
    // 甲, 乙 get 100, 99 and 98, and a copy sorted by exam number would reverse them.
    static QList<Row> namedRows(const QStringList& names)
    {
        QList<Row> rows;
        for (int i = 0; i < names.size(); ++i)
            rows.append({{ExamColumns::Name, names.at(i)}, {ExamColumns::ExamNo, 100 - i}});
        return rows;
    }

    // Each call makes a new server database. NoTable returns it untouched, the other states create
    // the exam table, and OneRowHeld then saves the row 旧 through the cursor. Any failure calls
    // qFatal.
    static QString target(TargetState state)
    {
        const QString uri = testServer().newDatabase();
        if (state == TargetState::NoTable)
            return uri;
        if (const Result<> created = createExamDatabase(uri); !created)
            qFatal("cannot make the table on %s: %s", qPrintable(uri), qPrintable(created.error()));
        if (state == TargetState::OneRowHeld) {
            auto exam = ExamDatabase::open(uri);
            TableCursor& records = exam.value()->records();
            records.addNew();
            if (!records.setValue(ExamColumns::Name, QStringLiteral("旧")) || !records.update())
                qFatal("cannot add the held row");
        }
        return uri;
    }

    // Tells a missing table apart from a table with no rows, which yields an empty list.
    static inline const QStringList NoTable{QStringLiteral("(no exam table)")};

    // The names in the target's stored order, or NoTable.
    static QStringList namesOn(const QString& uri)
    {
        // The table is looked for over a plain connection first, so a target without it gives
        // NoTable instead of an ExamDatabase::open attempt. The connection is closed before the
        // exam database is opened.
        SqlDatabase db;
        if (!db.open(uri) || !db.hasTable(ExamColumns::Table).value_or(false))
            return NoTable;
        db.close();
        auto exam = ExamDatabase::open(uri);
        TableCursor& records = exam.value()->records();
        QStringList names;
        // The loop ends at the first failed move or at the end of the table.
        for (auto step = records.moveFirst(); step && !records.atEnd(); step = records.moveNext())
            names.append(records.value(ExamColumns::Name).toString());
        return names;
    }

    static Result<ExamMigration::Outcome> copy(const QString& source, const QString& target, bool append)
    {
        // Passes source, target and the append flag, an empty fourth field, and kStoredAt as the
        // storage time.
        return ExamMigration::copyExamFile({source, target, append, {}, kStoredAt});
    }

private slots:
    // With rows held and no append, the copy is refused with 已经有 1 条记录 and the held row stays
    // alone. With append, the held row comes first and the copied rows follow in the source's
    // stored order.
    void copiesIntoTheTargetDatabase_data()
    {
        QTest::addColumn<TargetState>("state");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("refusal"); // empty: the copy succeeds
        QTest::addColumn<QStringList>("namesAfter");

        // The source's stored order is neither by name nor by exam number.
        const QStringList copied{QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")};
        QTest::newRow("no table: made") << TargetState::NoTable << false << QString() << copied;
        QTest::newRow("empty table") << TargetState::EmptyTable << false << QString() << copied;
        QTest::newRow("empty table, append") << TargetState::EmptyTable << true << QString() << copied;
        QTest::newRow("rows held: refused")
            << TargetState::OneRowHeld << false << QStringLiteral("已经有 1 条记录")
            << QStringList{QStringLiteral("旧")};
        QTest::newRow("rows held, append")
            << TargetState::OneRowHeld << true << QString() << QStringList{QStringLiteral("旧")} + copied;
    }

    void copiesIntoTheTargetDatabase()
    {
        QFETCH(TargetState, state);
        QFETCH(bool, append);
        QFETCH(QString, refusal);
        QFETCH(QStringList, namesAfter);
        const QString source =
            sourceFile(namedRows({QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")}));
        const QString uri = target(state);

        const Result<ExamMigration::Outcome> outcome = copy(source, uri, append);
        if (refusal.isEmpty()) {
            VERIFY_SUCCEEDS(outcome);
            // All three source rows are copied, and tableCreated is set only when the target had
            // no table.
            QCOMPARE(outcome->rowsCopied, qint64(3));
            QCOMPARE(outcome->tableCreated, state == TargetState::NoTable);
        } else {
            QVERIFY(!outcome);
            QVERIFY2(outcome.error().contains(refusal), qPrintable(outcome.error()));
        }
        QCOMPARE(namesOn(uri), namesAfter);
        // A made table is the one a workstation's "新建" makes: it opens and takes saves,
        // with the identity table beside it.
        auto opened = ExamDatabase::open(uri);
        VERIFY_SUCCEEDS(opened);
        if (refusal.isEmpty() && state == TargetState::NoTable)
            QCOMPARE(StudyTable::present((*opened)->database()).value_or(false), true);
    }

    // Each copied row keeps the DICOM identity it had in the file, also behind rows the
    // server held; a row without one gets none.
    void identitiesGoWithTheirRows()
    {
        // 丙 gets no identity, 甲, 乙 and 丁 each get one, and 丁's row is then deleted, so its
        // identity is left without a row.
        const QString source = sourceFile(namedRows(
            {QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丁")}));
        QHash<QString, QString> studies;
        {
            auto exam = ExamDatabase::open(source);
            VERIFY_SUCCEEDS(exam);
            SqlDatabase& db = (*exam)->database();
            TableCursor& rows = (*exam)->records();
            for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext()) {
                const QString name = rows.value(ExamColumns::Name).toString();
                if (name == QStringLiteral("丙"))
                    continue;
                DicomStudy study;
                // complete fills in the identity, including the studyInstanceUid kept per name for
                // the comparison at the end.
                study.complete(ReportRecord{}, true, {}, QTime(9, 0));
                VERIFY_SUCCEEDS(StudyTable::write(db, rows, study));
                studies.insert(name, study.studyInstanceUid);
            }
            // A row deleted by hand: its identity stays behind.
            VERIFY_SUCCEEDS(db.exec(QStringLiteral("DELETE FROM echosysset WHERE %1 = '丁'")
                                        .arg(quoteIdentifier(ExamColumns::Name))));
        }
        // The target already holds 旧, so copied rows land at other positions than in the file.
        // Identities must follow the rows, not their positions.
        const QString uri = target(TargetState::OneRowHeld);
        VERIFY_SUCCEEDS(copy(source, uri, true));

        auto exam = ExamDatabase::open(uri);
        VERIFY_SUCCEEDS(exam);
        TableCursor& rows = (*exam)->records();
        QHash<QString, QString> arrived;
        for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext()) {
            const Result<std::optional<DicomStudy>> study = StudyTable::read((*exam)->database(), rows);
            VERIFY_SUCCEEDS(study);
            if (*study)
                arrived.insert(rows.value(ExamColumns::Name).toString(), (*study)->studyInstanceUid);
        }
        // Only 甲 and 乙 should arrive with identities. Two echostudy rows in total show that
        // neither 丁's orphaned identity nor one for 丙 or 旧 was made.
        studies.remove(QStringLiteral("丁"));
        QCOMPARE(arrived, studies);
        QSqlQuery count((*exam)->database().connection());
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM echostudy")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    // The picture files the rows name go with them, each to its own row, and a workstation
    // without the files fetches them from the server; files that cannot be read are named
    // with their rows, by the library and by the command.
    void picturesGoWithTheirRows()
    {
        // Writes a 32×24 BMP of one colour. Red and blue give different bytes, so a picture served
        // to the wrong row is caught.
        const auto picture = [this](const QString& name, const QColor& colour) {
            QImage image(32, 24, QImage::Format_RGB888);
            image.fill(colour);
            const QString path = dir.filePath(name);
            if (!image.save(path, "BMP"))
                qFatal("cannot write %s", qPrintable(path));
            return path;
        };
        const QString red = picture(QStringLiteral("migrate-red.bmp"), Qt::red);
        const QString blue = picture(QStringLiteral("migrate-blue.bmp"), Qt::blue);
        const QString gone = dir.filePath(QStringLiteral("migrate-gone.bmp"));
        // 甲 names red in slot 1 and a file that does not exist in slot 2, 乙 names blue in slot 3
        // and red again in slot 4, and 丙 names none. That makes three readable pictures and one
        // missing one.
        const QString source =
            sourceFile({{{ExamColumns::Name, QStringLiteral("甲")},
                         {ExamColumns::ExamNo, 1},
                         {ExamColumns::Image1, red},
                         {ExamColumns::Image2, gone}},
                        {{ExamColumns::Name, QStringLiteral("乙")},
                         {ExamColumns::ExamNo, 2},
                         {ExamColumns::Image3, blue},
                         {ExamColumns::Image4, red}},
                        {{ExamColumns::Name, QStringLiteral("丙")}, {ExamColumns::ExamNo, 3}}});
        const QHash<QString, QByteArray> bytes{{red, fileBytes(red)}, {blue, fileBytes(blue)}};
        const QString uri = target(TargetState::OneRowHeld);

        const Result<ExamMigration::Outcome> outcome = copy(source, uri, true);
        VERIFY_SUCCEEDS(outcome);
        // Red is counted once per row that names it, so 3 are copied. The one missing entry names
        // the row by exam number and name, the slot, the path and 文件不存在.
        QCOMPARE(outcome->picturesCopied, 3);
        QCOMPARE(outcome->picturesMissing.size(), 1);
        for (const QString& part : {QStringLiteral("B超号 1（甲）的图2"), gone, QStringLiteral("文件不存在")})
            QVERIFY2(outcome->picturesMissing.first().contains(part),
                     qPrintable(outcome->picturesMissing.first()));

        // Another workstation: the files are not there, the server gives each row its own.
        QVERIFY(QFile::rename(red, red + QStringLiteral(".away")) &&
                QFile::rename(blue, blue + QStringLiteral(".away")));
        auto exam = ExamDatabase::open(uri);
        VERIFY_SUCCEEDS(exam);
        TableCursor& rows = (*exam)->records();
        QTemporaryDir cache;
        QHash<QString, QStringList> arrived; // name -> the bytes' files in slot order
        for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext()) {
            QStringList paths;
            for (const QString& column :
                 {ExamColumns::Image1, ExamColumns::Image2, ExamColumns::Image3, ExamColumns::Image4})
                paths << rows.value(column).toString();
            // Each row's pictures are fetched by its bookmark. copies maps a stored path to the
            // cached file, and a path whose cached bytes differ from the original is recorded as
            // "wrong".
            const PictureCache::Fetched fetched =
                PictureCache::fetch(uri, rows.bookmark(), paths, cache.path());
            QVERIFY2(fetched.refused.isEmpty(), qPrintable(fetched.refused.values().join(u'|')));
            QStringList found;
            for (const QString& path : paths)
                if (fetched.copies.contains(path))
                    found << (fileBytes(fetched.copies.value(path)) == bytes.value(path)
                                  ? path
                                  : QStringLiteral("wrong"));
            arrived.insert(rows.value(ExamColumns::Name).toString(), found);
        }
        QCOMPARE(arrived.value(QStringLiteral("甲")), QStringList{red});
        // Red arrives for both 甲 and 乙, each from its own row, in 乙's slot order of blue and then
        // red.
        QCOMPARE(arrived.value(QStringLiteral("乙")), (QStringList{blue, red}));
        QCOMPARE(arrived.value(QStringLiteral("丙")), QStringList());
        QCOMPARE(arrived.value(QStringLiteral("旧")), QStringList());
        // The files are put back, so the command run below can read them again.
        QVERIFY(QFile::rename(red + QStringLiteral(".away"), red) &&
                QFile::rename(blue + QStringLiteral(".away"), blue));

        // The command copies the same source to a fresh table-less target and must print the
        // counts and list the missing file by its path.
        QProcess command;
        command.start(QCoreApplication::applicationDirPath() + QStringLiteral("/echo-migrate"),
                      {source, target(TargetState::NoTable)});
        QVERIFY2(command.waitForFinished(60000), qPrintable(command.errorString()));
        const QString out = QString::fromUtf8(command.readAllStandardOutput());
        QCOMPARE(command.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("已复制 3 条检查记录和 3 张图片")) &&
                     out.contains(QStringLiteral("以下 1 张图片在本机上读不到，没有复制")) &&
                     out.contains(gone),
                 qPrintable(out));
    }

    // Every kind of value reads back from the server as it reads from the file.
    void valuesArriveEqual()
    {
        using namespace ExamColumns;
        // The first row holds edge values: the int limits, a leap day, an empty text beside nulls,
        // quotes, a backslash, a line break and a 4096-character path. The second holds only a
        // fee, and the third a very large fee and empty findings.
        QList<Row> rows{
            {{Name, QStringLiteral("欧阳司马王五六七八")},
             {Sex, QStringLiteral("女")},
             {BirthDate, QStringLiteral("1900-01-01")},
             {ExamDate, QStringLiteral("2024-02-29")},
             {Bed, std::numeric_limits<int>::max()},
             {Film, std::numeric_limits<int>::min()},
             {Outpatient, 0},
             {ExamNo, 1214},
             {Inpatient, -1},
             {Department, QStringLiteral("妇产科")},
             {ExamColumns::Result, QStringLiteral("阳性")},
             {Doctor, QStringLiteral("李医生")},
             {Referrer, QStringLiteral("")},
             {Part, QStringLiteral("肝、胆、胰、脾")},
             {Findings, longFindings(20)},
             {Impression, QStringLiteral(" 1.胆囊结石。\n 2.\"引号\"与'单引号'\\反斜杠")},
             {Image1, QStringLiteral("/home/bchao/images/张三 1.bmp")},
             {Image4, QString(4096, u'图')},
             {Fee, 0.1}},
            // Nulls everywhere but the fee, which a save always writes.
            {{Fee, 45.5}},
            {{Name, QStringLiteral("张三")}, {Fee, 1e30}, {Findings, QStringLiteral("")}},
        };
        // Enough rows for whole blocks of rows and a part block after them.
        QStringList more;
        for (int i = 0; i < 120; ++i)
            more.append(QStringLiteral("病人%1").arg(i));
        rows += namedRows(more);
        const QString source = sourceFile(rows);
        const QString uri = target(TargetState::NoTable);
        VERIFY_SUCCEEDS(copy(source, uri, false));

        auto from = ExamDatabase::open(source);
        auto to = ExamDatabase::open(uri);
        VERIFY_SUCCEEDS(from);
        VERIFY_SUCCEEDS(to);
        TableCursor& a = from.value()->records();
        TableCursor& b = to.value()->records();
        VERIFY_SUCCEEDS(a.moveFirst());
        VERIFY_SUCCEEDS(b.moveFirst());
        for (int row = 0; row < rows.size(); ++row) {
            QVERIFY(!a.atEnd() && !b.atEnd());
            for (const ColumnSpec& column : examTableColumns()) {
                const QVariant expected = a.value(column.name);
                const QVariant arrived = b.value(column.name);
                // Equality alone would let a null text match an empty one, so nullness is compared
                // as well.
                QVERIFY2(arrived == expected && arrived.isNull() == expected.isNull(),
                         qPrintable(QStringLiteral("row %1, %2: %3 became %4")
                                        .arg(row)
                                        .arg(column.name, expected.toString(), arrived.toString())));
            }
            VERIFY_SUCCEEDS(a.moveNext());
            VERIFY_SUCCEEDS(b.moveNext());
        }
        // Once the source's rows are exhausted, the target must be at its end too, with no extra
        // rows.
        QVERIFY(b.atEnd());
        // Single precision on the way: the file's double 0.1 is the float nearest to it.
        VERIFY_SUCCEEDS(b.moveFirst());
        QCOMPARE(b.value(Fee), QVariant(0.1f));
        // The date written as text into the file reads back from the server as a QDate.
        QCOMPARE(b.value(ExamDate), QVariant(QDate(2024, 2, 29)));
    }

    // Each row names the column that gets a bad value, its 1-based position, the number of rows
    // and the text of the expected reason.
    void refusedRowLeavesTheTargetUnchanged_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("position"); // 1-based, in stored order
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("reason");

        QTest::newRow("name too long")
            << ExamColumns::Name << QVariant(QStringLiteral("一二三四五六七八九十甲")) << 2 << 3
            << QStringLiteral("最多只能有 10 个字");
        // 2147483648 is one past the largest 32-bit signed integer.
        QTest::newRow("beyond 32 bits")
            << ExamColumns::ExamNo << QVariant(qint64(2147483648)) << 1 << 3 << QStringLiteral("超出了范围");
        QTest::newRow("no date") << ExamColumns::ExamDate << QVariant(QStringLiteral("2002年6月9日")) << 3
                                 << 3 << QStringLiteral("不是有效的日期");
        QTest::newRow("text for a number") << ExamColumns::Bed << QVariant(QStringLiteral("十二")) << 2 << 3
                                           << QStringLiteral("需要一个整数");
        // Blocks of rows before it were already sent to the server.
        QTest::newRow("after many rows") << ExamColumns::Sex << QVariant(QStringLiteral("不详的")) << 1100
                                         << 1100 << QStringLiteral("最多只能有 2 个字");
    }

    void refusedRowLeavesTheTargetUnchanged()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, position);
        QFETCH(int, rows);
        QFETCH(QString, reason);
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names.append(QStringLiteral("病人%1").arg(i + 1));
        QList<Row> content = namedRows(names);
        // The bad value is added to the row at that position. For the name column it replaces the
        // row's name.
        content[position - 1].insert(column, value);
        const QString source = sourceFile(content);

        // The same source is tried against a table-less target and against one holding a row.
        // append is true, so the held row is not itself the reason for refusal.
        for (const TargetState state : {TargetState::NoTable, TargetState::OneRowHeld}) {
            const QString uri = target(state);
            const Result<ExamMigration::Outcome> outcome = copy(source, uri, true);
            QVERIFY(!outcome);
            // The error must name the row by its position and name, and for a refused name that
            // name is the refused value itself.
            const QString name =
                column == ExamColumns::Name ? value.toString() : QStringLiteral("病人%1").arg(position);
            for (const QString& part :
                 {QStringLiteral("第 %1 条记录").arg(position), QStringLiteral("姓名：") + name, reason})
                QVERIFY2(outcome.error().contains(part), qPrintable(outcome.error()));
            // A refusal undoes the whole copy: no table is left behind, or the held row stays
            // alone.
            if (state == TargetState::NoTable)
                QCOMPARE(namesOn(uri), NoTable);
            else
                QCOMPARE(namesOn(uri), (QStringList{QStringLiteral("旧")}));
        }
    }

    // Builds one source that is plain text, one that is a phrase dictionary without the exam
    // table, a path that does not exist, a server database as source, and a proper file given with
    // a file as target.
    void refusesWhatIsNoExamFileOrNoServer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("targetIsServer");
        QTest::addColumn<QString>("reason");

        QFile text(dir.filePath(QStringLiteral("notes.mdb")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("不是数据库\n");
        text.close();
        const QString dictionary = dir.filePath(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));

        QTest::newRow("missing") << dir.filePath(QStringLiteral("none.mdb")) << true
                                 << QStringLiteral("数据库文件不存在");
        QTest::newRow("not a database") << text.fileName() << true << QStringLiteral("不是本系统的数据库");
        QTest::newRow("no exam table") << dictionary << true << QStringLiteral("echosysset");
        QTest::newRow("a server as source")
            << testServer().newDatabase() << true << QStringLiteral("而不是数据库服务器");
        QTest::newRow("a file as target") << sourceFile(namedRows({QStringLiteral("甲")})) << false
                                          << QStringLiteral("目标应当是数据库服务器");
    }

    void refusesWhatIsNoExamFileOrNoServer()
    {
        QFETCH(QString, source);
        QFETCH(bool, targetIsServer);
        QFETCH(QString, reason);
        const QString uri = target(TargetState::NoTable);
        const QString fileTarget = dir.filePath(QStringLiteral("target.mdb"));

        // The target is a server database, except in the last row, where it is a file path that
        // must never be created.
        const Result<ExamMigration::Outcome> outcome = copy(source, targetIsServer ? uri : fileTarget, false);
        QVERIFY(!outcome);
        QVERIFY2(outcome.error().contains(reason), qPrintable(outcome.error()));
        // In every case the server database stays without an exam table.
        QCOMPARE(namesOn(uri), NoTable);
        QVERIFY(!QFile::exists(fileTarget));
    }

    // A file that fails the engine's integrity check is refused with the findings, in the
    // library and by the command (exit code 1); the server is left as it was.
    void refusesADamagedFile_data()
    {
        // One case damages the exam number index and the other the exam table, and each expects
        // its own word among the findings.
        QTest::addColumn<bool>("tableDamaged");
        QTest::addColumn<QString>("finding");
        QTest::newRow("exam number index") << false << QStringLiteral("index");
        QTest::newRow("exam table") << true << QStringLiteral("Page");
    }
    void refusesADamagedFile()
    {
        QFETCH(bool, tableDamaged);
        QFETCH(QString, finding);
        const QString source = sourceFile(namedRows({QStringLiteral("甲")}));
        // The source gets the rows added by DatabaseDamage before one of the two damages is
        // applied.
        QVERIFY(DatabaseDamage::addMarkedRows(source));
        QVERIFY(tableDamaged ? DatabaseDamage::damageExamTable(source)
                             : DatabaseDamage::damageExamNumberIndex(source));
        const QString uri = target(TargetState::NoTable);

        const Result<ExamMigration::Outcome> outcome = copy(source, uri, false);
        QVERIFY(!outcome);
        for (const QString& part : {QStringLiteral("数据库文件已经损坏，没有复制"), source, finding})
            QVERIFY2(outcome.error().contains(part), qPrintable(outcome.error()));
        QCOMPARE(namesOn(uri), NoTable);

        // The command must refuse the same file with exit code 1 and 已经损坏 on stderr, and the
        // server must still have no table.
        QProcess command;
        command.start(QCoreApplication::applicationDirPath() + QStringLiteral("/echo-migrate"),
                      {source, uri});
        QVERIFY2(command.waitForFinished(60000), qPrintable(command.errorString()));
        QCOMPARE(command.exitCode(), 1);
        QVERIFY(QString::fromUtf8(command.readAllStandardError()).contains(QStringLiteral("已经损坏")));
        QCOMPARE(namesOn(uri), NoTable);
    }

    // The installed command: its result on stdout, its refusals in Chinese with exit codes.
    void commandLine()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/echo-migrate");
        // Runs the command, checks its exit code, and looks for the expected text on stderr or
        // stdout as asked, printing both on failure.
        const auto run = [&](const QStringList& arguments, int expectedCode, const QString& expectedText,
                             bool onStderr) {
            QProcess process;
            process.start(program, arguments);
            QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            const QString err = QString::fromUtf8(process.readAllStandardError());
            QCOMPARE(process.exitCode(), expectedCode);
            QVERIFY2((onStderr ? err : out).contains(expectedText), qPrintable(out + err));
        };
        const QString source = sourceFile(namedRows({QStringLiteral("丙"), QStringLiteral("甲")}));
        const QString uri = target(TargetState::NoTable);

        // Fewer than two paths is a usage error: exit code 2 and the usage text on stderr.
        run({}, 2, QStringLiteral("用法：echo-migrate"), true);
        run({source}, 2, QStringLiteral("用法：echo-migrate"), true);
        // The first copy fills the empty target. Repeating it without --append is refused with
        // exit code 1 and a hint naming --append, while with it the rows are added a second time.
        run({source, uri}, 0, QStringLiteral("已复制 2 条检查记录"), false);
        run({source, uri}, 1, QStringLiteral("--append"), true);
        run({QStringLiteral("--append"), source, uri}, 0, QStringLiteral("已复制 2 条检查记录"), false);
        QCOMPARE(namesOn(uri), (QStringList{QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("丙"),
                                            QStringLiteral("甲")}));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MigrateTest test;
    // runWithTestServer runs the test object and its return value is the exit code.
    return runWithTestServer(argc, argv, test);
}

#include "tst_migrate.moc"
