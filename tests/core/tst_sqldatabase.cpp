/*
 * Exercises SqlDatabase and TableCursor on a real store. Each test builds its own database in the
 * temporary folder through makeDatabase, opens it with a fresh SqlDatabase and works through a
 * cursor on table t, checking walks, bookmarks, seeks, finds, typed values, edits, deletes,
 * refused writes and date-range selects. SqlDatabaseTest holds what both engines share, and
 * SqlDatabaseFileTest what only a file-backed database has: missing paths, files that are no
 * database, existing files and unusual folder names. Every call that fails returns a Result whose
 * error text is checked, often for the Chinese phrase the doctor reads. main hands both suites to
 * runOnBothEngines.
 */
#include "ExamEngines.h"
#include "ResultChecks.h"
#include "store/SqlDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// The fixture's columns are a text column 名 at most 5 characters wide, a long 号, a date 日, a
// single-precision 费 and a memo 文. The width counts only for the text column, and
// badValuesAreRefusedNamingTheColumn and rareCharactersCountOnce both rely on that 5.
const QList<ColumnSpec> sampleColumns = {
    {QStringLiteral("名"), ColumnKind::Text, 5}, {QStringLiteral("号"), ColumnKind::Long, 0},
    {QStringLiteral("日"), ColumnKind::Date, 0}, {QStringLiteral("费"), ColumnKind::Single, 0},
    {QStringLiteral("文"), ColumnKind::Memo, 0},
};
// Name of the one table every fixture creates; cursorOn, makeDatabase and the date-range selects
// all use it.
const QString T = QStringLiteral("t");
// Turns a UTF-8 literal such as "名" into a QString, because the column names are written as narrow
// string literals.
QString n(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
// Reads the whole file back to compare it with what the test wrote. A file that cannot be opened
// yields a marker that matches no expected content, so the empty-file case cannot pass by
// accident.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

// Runs on both engines: every database comes from makeDatabase().
class SqlDatabaseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // A cursor on table t, which every fixture has: without it the run cannot go on.
    static TableCursor cursorOn(SqlDatabase& db)
    {
        Result<TableCursor> cursor = TableCursor::open(db, T);
        // qFatal stops the whole run at once; without this check the move below would take the
        // value of a failed Result.
        if (!cursor)
            qFatal("no table t: %s", qPrintable(cursor.error()));
        return std::move(*cursor);
    }

    // A database with table t and `rows` rows: 名 = "r<i>", 号 = i, 日 = 2002-01-01 + i days.
    QString makeDatabase(const QString& name, int rows)
    {
        // newEmptyLocation, from the engine helpers, gives the path for name inside dir at which
        // create() makes the database.
        const QString path = newEmptyLocation(dir, name);
        SqlDatabase db;
        // create and createTable must both succeed before any cursor can open, and a fixture that
        // cannot be built ends the run.
        if (!db.create(path) || !db.createTable(T, sampleColumns))
            qFatal("cannot make the fixture");
        TableCursor cursor = cursorOn(db);
        // All rows go into one transaction that is committed once at the end, so the fill is
        // stored as a whole.
        if (!db.transaction())
            qFatal("cannot fill the fixture");
        // Worked example: row i = 700 gets 名 "r700", 号 700 and the start date plus 700 days, while
        // 费 and 文 stay null in every fixture row.
        for (int i = 0; i < rows; ++i) {
            // addNew starts a new row, update writes it, and the next turn of the loop starts
            // another.
            cursor.addNew();
            if (!cursor.setValue(n("名"), QStringLiteral("r%1").arg(i)) || !cursor.setValue(n("号"), i) ||
                !cursor.setValue(n("日"), QDate(2002, 1, 1).addDays(i)) || !cursor.update())
                qFatal("cannot fill the fixture");
        }
        if (!db.commit())
            qFatal("cannot fill the fixture");
        return path;
    }

private slots:
    // Two SqlDatabase objects on the same file get separate named Qt connections. Closing one
    // removes its connection from QSqlDatabase's registry while the other stays open, and a cursor
    // that outlives its database's close reports a failure with a message.
    void eachOpenHasItsOwnConnection()
    {
        const QString path = makeDatabase(QStringLiteral("conn.mdb"), 1);
        QString first;
        {
            SqlDatabase a;
            SqlDatabase b;
            QVERIFY(a.open(path));
            QVERIFY(b.open(path));
            QVERIFY(a.connectionName() != b.connectionName());
            first = a.connectionName();
            TableCursor cursor = cursorOn(a);
            VERIFY_SUCCEEDS(cursor.moveFirst());
            QVERIFY(!cursor.atEnd());
            a.close();
            // close() must remove the named connection, not just close it; otherwise the registry
            // would still list it.
            QVERIFY(!QSqlDatabase::contains(first));
            // A cursor used after its database closed fails instead of crashing.
            const Result<> afterClose = cursor.moveFirst();
            QVERIFY(!afterClose);
            QVERIFY(!afterClose.error().isEmpty());
            QVERIFY(b.isOpen());
        }
        // Once a, b and the cursor are destroyed at the end of the block, no named connection is
        // left, so destroying the still-open b removed its connection as well.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // Walks all 1300 rows and checks that walk order equals insert order. It then uses the
    // bookmark taken at row 700 to restore, delete, seek and find.
    void walkCountBookmarkAcrossBlocks()
    {
        // More rows than one read block, so the walk has to fetch again.
        const QString path = makeDatabase(QStringLiteral("walk.mdb"), 1300);
        SqlDatabase db;
        QVERIFY(db.open(path));
        TableCursor cursor = cursorOn(db);
        // value_or(-1) turns a failed count into -1, so the comparison fails instead of reading an
        // empty Result.
        QCOMPARE(cursor.rowCount().value_or(-1), qint64(1300));
        int seen = 0;
        TableCursor::Bookmark mark = 0;
        Result<> step = cursor.moveFirst();
        // The loop stops on a failed step as well as at the end; VERIFY_SUCCEEDS below then tells
        // which of the two it was.
        for (; step && !cursor.atEnd(); step = cursor.moveNext()) {
            QCOMPARE(cursor.value(n("号")).toInt(), seen);
            if (seen == 700)
                mark = cursor.bookmark();
            ++seen;
        }
        VERIFY_SUCCEEDS(step);
        QCOMPARE(seen, 1300);
        QVERIFY(cursor.atEnd());
        // Past the end there is no current row, so every value reads as null.
        QVERIFY(cursor.value(n("名")).isNull());

        // setBookmark returns to the exact row 700 taken during the walk.
        VERIFY_SUCCEEDS(cursor.setBookmark(mark));
        QCOMPARE(cursor.value(n("名")).toString(), QStringLiteral("r700"));
        // The walk goes on from the restored position.
        VERIFY_SUCCEEDS(cursor.moveNext());
        QCOMPARE(cursor.value(n("号")).toInt(), 701);

        // A walk can start at any row, also where the row itself has been deleted since.
        VERIFY_SUCCEEDS(cursor.setBookmark(mark));
        VERIFY_SUCCEEDS(cursor.deleteCurrent());
        // With row 700 deleted, seek(mark) lands on the next remaining row, here 号 701, instead of
        // failing.
        VERIFY_SUCCEEDS(cursor.seek(mark));
        QCOMPARE(cursor.value(n("号")).toInt(), 701);
        int rest = 0;
        while (!cursor.atEnd()) {
            ++rest;
            VERIFY_SUCCEEDS(cursor.moveNext());
        }
        // Worked example: from the seek position rows 701 to 1299 remain, which is 599 rows, or
        // 1300 - 701.
        QCOMPARE(rest, 1300 - 701);
        // A bookmark beyond every row seeks to the end without failing.
        VERIFY_SUCCEEDS(cursor.seek(mark + 5000));
        QVERIFY(cursor.atEnd());

        // findFirst stands on the first row whose 号 is 1299, the last row, so the next move
        // reaches the end.
        VERIFY_SUCCEEDS(cursor.findFirst(n("号"), 1299));
        QCOMPARE(cursor.value(n("名")).toString(), QStringLiteral("r1299"));
        VERIFY_SUCCEEDS(cursor.moveNext());
        QVERIFY(cursor.atEnd());
        // With no current row, setValue is refused.
        QVERIFY(!cursor.setValue(n("号"), 1));
        // A find that meets no row is no failure: there is just no current row.
        VERIFY_SUCCEEDS(cursor.findFirst(n("号"), 5000));
        QVERIFY(cursor.atEnd());
    }

    // Checks that each column kind reads back as its own type and that empty differs from null. It
    // also looks at how the date and the single are stored underneath.
    void valuesKeepTheirKinds()
    {
        const QString path = makeDatabase(QStringLiteral("kinds.mdb"), 0);
        SqlDatabase db;
        QVERIFY(db.open(path));
        TableCursor cursor = cursorOn(db);
        cursor.addNew();
        // 12.3 is handed in as a double. It reads back as a Float equal to 12.3f, the double
        // narrowed to single precision.
        QVERIFY(cursor.setValue(n("费"), 12.3));
        QVERIFY(cursor.setValue(n("日"), QDate(2002, 2, 28)));
        QVERIFY(cursor.setValue(n("文"), QString()));
        QVERIFY(cursor.update());
        cursor.addNew();
        QVERIFY(cursor.update()); // nothing set: every column null

        VERIFY_SUCCEEDS(cursor.moveFirst());
        QCOMPARE(cursor.value(n("费")).typeId(), int(QMetaType::Float));
        QCOMPARE(cursor.value(n("费")).toFloat(), 12.3f);
        QCOMPARE(cursor.value(n("日")).toDate(), QDate(2002, 2, 28));
        // An assigned empty text is empty, not null; a column never written is null.
        QVERIFY(!cursor.value(n("文")).isNull());
        QCOMPARE(cursor.value(n("文")).toString(), QString());
        // Columns left unset in the first row, 名 and 号, read as null.
        QVERIFY(cursor.value(n("名")).isNull());
        QVERIFY(cursor.value(n("号")).isNull());
        // An unknown column name reads as null rather than failing.
        QVERIFY(cursor.value(n("无此列")).isNull());
        VERIFY_SUCCEEDS(cursor.moveNext());
        QVERIFY(!cursor.atEnd());
        // The second row, written with nothing set, is null in every column of sampleColumns.
        for (const ColumnSpec& column : sampleColumns)
            QVERIFY2(cursor.isNull(column.name), qPrintable(column.name));

        // As stored: ISO text in an SQLite file, a real date and a single-precision number
        // on the server.
        QSqlQuery raw(db.connection());
        // Reads the first stored row directly, past TableCursor. SQLite's typeof reports the
        // storage class and the server's pg_typeof the column type, each as text, so both give
        // comparable strings.
        QVERIFY(raw.exec(onServer() ? QStringLiteral("SELECT pg_typeof(\"日\")::text, \"日\"::text, "
                                                     "pg_typeof(\"费\")::text FROM t ORDER BY rowid LIMIT 1")
                                    : QStringLiteral("SELECT typeof(\"日\"), \"日\", typeof(\"费\") FROM t "
                                                     "ORDER BY rowid LIMIT 1")));
        QVERIFY(raw.next());
        QCOMPARE(raw.value(0).toString(), onServer() ? QStringLiteral("date") : QStringLiteral("text"));
        QCOMPARE(raw.value(1).toString(), QStringLiteral("2002-02-28"));
        // Both engines report "real" for the single-precision column.
        QCOMPARE(raw.value(2).toString(), QStringLiteral("real"));
    }

    // Each row pairs a column with a value its kind must refuse: six characters against the width
    // of 5, one past either end of the 32-bit long range, text that is no number, 1e39 beyond the
    // single-precision maximum, and a day February does not have.
    void badValuesAreRefusedNamingTheColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text too long") << n("名") << QVariant(n("欧阳四五六七"));
        QTest::newRow("long too big") << n("号") << QVariant(qlonglong(2147483648LL));
        QTest::newRow("long too small") << n("号") << QVariant(qlonglong(-2147483649LL));
        QTest::newRow("long not a number") << n("号") << QVariant(QStringLiteral("abc"));
        QTest::newRow("single too big") << n("费") << QVariant(1e39);
        QTest::newRow("bad date") << n("日") << QVariant(QStringLiteral("2002-02-30"));
    }
    void badValuesAreRefusedNamingTheColumn()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // The data tag, with blanks turned into underscores, names a separate database file for
        // each row.
        const QString path = makeDatabase(QStringLiteral("bad-%1.mdb")
                                              .arg(QString::fromUtf8(QTest::currentDataTag()))
                                              .replace(QLatin1Char(' '), QLatin1Char('_')),
                                          0);
        SqlDatabase db;
        QVERIFY(db.open(path));
        TableCursor cursor = cursorOn(db);
        cursor.addNew();
        // A value set before the refusal must survive it: update still writes the row, with 文 kept
        // and the refused column null.
        QVERIFY(cursor.setValue(n("文"), QStringLiteral("kept")));
        const Result<> refused = cursor.setValue(column, value);
        QVERIFY(!refused);
        // The refusal message must quote the column name in the corner quotes “ ” the messages
        // use.
        QVERIFY2(refused.error().contains(QStringLiteral("“%1”").arg(column)), qPrintable(refused.error()));
        QVERIFY(cursor.update());
        VERIFY_SUCCEEDS(cursor.moveFirst());
        QCOMPARE(cursor.value(n("文")).toString(), QStringLiteral("kept"));
        QVERIFY(cursor.isNull(column));
        // Limits themselves are accepted.
        QVERIFY(cursor.edit());
        QVERIFY(cursor.setValue(n("名"), n("欧阳四五六")));
        QVERIFY(cursor.setValue(n("号"), qlonglong(-2147483648LL)));
        QVERIFY(cursor.update());
        // -2147483648 reads back as std::numeric_limits<int>::min(), so neither sign nor width is
        // lost.
        QCOMPARE(cursor.value(n("号")).toInt(), std::numeric_limits<int>::min());
    }

    // A text column's width counts characters: a rare ideograph outside the Basic
    // Multilingual Plane is one character, though two UTF-16 units.
    void rareCharactersCountOnce()
    {
        const QString path = makeDatabase(QStringLiteral("rare.mdb"), 0);
        SqlDatabase db;
        QVERIFY(db.open(path));
        TableCursor cursor = cursorOn(db);
        QString name;
        // Six consecutive code points from U+20000 on, each a surrogate pair, make a QString of 12
        // UTF-16 units but 6 characters.
        for (char32_t c = 0x20000; c < 0x20000 + 6; ++c)
            name += QString::fromUcs4(&c, 1);
        cursor.addNew();
        const Result<> refused = cursor.setValue(n("名"), name);
        QVERIFY(!refused);
        // The message gives the width 5 and a count of 6 characters, not 12 units.
        QCOMPARE(refused.error(), n("“名”最多只能有 5 个字，现在有 6 个字。"));
        // chop(2) drops the last surrogate pair, which is one character, leaving 5 characters in
        // 10 units: exactly the width.
        name.chop(2);
        VERIFY_SUCCEEDS(cursor.setValue(n("名"), name));
        VERIFY_SUCCEEDS(cursor.update());
        VERIFY_SUCCEEDS(cursor.moveFirst());
        // The characters come back unchanged, with both halves of each pair intact.
        QCOMPARE(cursor.value(n("名")).toString(), name);
    }

    // Edits and deletes in the middle of a walk, then appends, checking where the cursor stands
    // after each step.
    void editAndDeleteDuringAWalk()
    {
        const QString path = makeDatabase(QStringLiteral("edit.mdb"), 5);
        SqlDatabase db;
        QVERIFY(db.open(path));
        TableCursor cursor = cursorOn(db);
        QVERIFY(cursor.moveFirst());
        QVERIFY(cursor.moveNext()); // r1
        // edit() puts the current row r1 into edit mode, and update writes only the columns that
        // were set.
        QVERIFY(cursor.edit());
        QVERIFY(cursor.setValue(n("名"), QStringLiteral("new")));
        QVERIFY(cursor.update());
        QCOMPARE(cursor.value(n("名")).toString(), QStringLiteral("new"));
        QCOMPARE(cursor.value(n("号")).toInt(), 1); // not set, so kept
        QVERIFY(cursor.moveNext());                 // r2
        // deleteCurrent leaves no current row until the next move. That move goes to the row after
        // the deleted one, 号 3.
        QVERIFY(cursor.deleteCurrent());
        QVERIFY(cursor.atEnd());
        QVERIFY(cursor.moveNext());
        QCOMPARE(cursor.value(n("号")).toInt(), 3);
        // Five rows minus the deleted r2.
        QCOMPARE(cursor.rowCount().value_or(-1), qint64(4));

        // Appended rows come last in stored order; lastModified names them.
        cursor.addNew();
        QVERIFY(cursor.setValue(n("号"), 99));
        QVERIFY(cursor.update());
        QCOMPARE(cursor.value(n("号")).toInt(), 3); // the position stays
        // lastModified gives the bookmark of the row update just wrote, here the appended one, and
        // setBookmark can use it.
        const auto added = cursor.lastModified();
        QStringList names;
        QList<int> numbers;
        Result<> step = cursor.moveFirst();
        for (; step && !cursor.atEnd(); step = cursor.moveNext()) {
            names.append(cursor.value(n("名")).toString());
            numbers.append(cursor.value(n("号")).toInt());
        }
        VERIFY_SUCCEEDS(step);
        // In stored order the edited r1 keeps its place, r2 is gone and the appended row comes
        // last.
        QCOMPARE(numbers, (QList<int>{0, 1, 3, 4, 99}));
        QCOMPARE(names.at(1), QStringLiteral("new"));
        QVERIFY(cursor.setBookmark(added));
        QCOMPARE(cursor.value(n("号")).toInt(), 99);
        QVERIFY(cursor.edit());
        QVERIFY(cursor.deleteCurrent());
        // Once that row is deleted its bookmark no longer resolves, and with no current row edit
        // is refused.
        QVERIFY(!cursor.setBookmark(added));
        QVERIFY(!cursor.edit());
    }

    // A database that cannot be written (here: the engine told to refuse writes, as it does
    // for a write-protected file or a server in read-only mode) gives a Chinese reason and
    // the row is not written.
    void refusedWriteSaysWhy()
    {
        // Two rows, so the count at the end shows that neither the insert nor the delete took
        // effect.
        const QString path = makeDatabase(QStringLiteral("readonly.mdb"), 2);
        SqlDatabase db;
        QVERIFY(db.open(path));
        // refuseWritesStatement, from the engine helpers, runs on this connection before the
        // cursor opens.
        QVERIFY(db.exec(refuseWritesStatement()));
        TableCursor cursor = cursorOn(db);
        cursor.addNew();
        QVERIFY(cursor.setValue(n("号"), 5));
        const Result<> written = cursor.update();
        QVERIFY(!written);
        // The reason must contain 只读, the same for an insert as for the delete below.
        QVERIFY2(written.error().contains(n("只读")), qPrintable(written.error()));
        // Reads still work on a database that refuses writes.
        VERIFY_SUCCEEDS(cursor.moveFirst());
        QVERIFY(!cursor.atEnd());
        const Result<> deleted = cursor.deleteCurrent();
        QVERIFY(!deleted);
        QVERIFY2(deleted.error().contains(n("只读")), qPrintable(deleted.error()));
        QCOMPARE(cursor.rowCount().value_or(-1), qint64(2));
    }

    // Checks selectDateRange: it returns the rows whose 日 lies in a range that includes both ends,
    // in stored or in date order, with a bookmark column first and the chosen columns after it.
    // Every name is checked against the table.
    void dateRangeSelect()
    {
        const QString path = makeDatabase(QStringLiteral("range.mdb"), 40);
        SqlDatabase db;
        QVERIFY(db.open(path));
        QVERIFY(db.createIndex(T, n("日")));
        {
            // Make stored order differ from date order: rewrite r0 with a date inside the range.
            TableCursor cursor = cursorOn(db);
            // r0 is the first stored row. After the rewrite its date is the start plus 19 days,
            // the same day as row 19.
            QVERIFY(cursor.moveFirst());
            QVERIFY(cursor.edit());
            QVERIFY(cursor.setValue(n("日"), QDate(2002, 1, 20)));
            QVERIFY(cursor.update());
        }
        // Collects one integer column from every remaining row of a query.
        const auto numbers = [](QSqlQuery& query, int column) {
            QList<int> result;
            while (query.next())
                result.append(query.value(column).toInt());
            return result;
        };
        const QStringList number{n("号")};
        // An empty order column gives stored order. Row i has the start date plus i days, so the
        // range from start plus 17 to start plus 20 days gives rows 17 to 20, with the rewritten
        // r0 first because it is stored first.
        auto stored = db.selectDateRange(T, n("日"), QDate(2002, 1, 18), QDate(2002, 1, 21), {}, number);
        VERIFY_SUCCEEDS(stored);
        QCOMPARE(numbers(*stored, 1), (QList<int>{0, 17, 18, 19, 20}));
        auto ordered =
            db.selectDateRange(T, n("日"), QDate(2002, 1, 18), QDate(2002, 1, 21), n("日"), number);
        VERIFY_SUCCEEDS(ordered);
        // Ordered by 日 the rows come as 17, 18, then r0 and 19 on the same day with r0 ahead, then
        // 20.
        QCOMPARE(numbers(*ordered, 1), (QList<int>{17, 18, 0, 19, 20}));
        // Column 0 is each row's bookmark; no column asked for gives the bookmarks alone.
        auto bookmarks = db.selectDateRange(T, n("日"), QDate(2002, 1, 18), QDate(2002, 1, 21), n("日"), {});
        VERIFY_SUCCEEDS(bookmarks);
        // Here a row's bookmark is one above its 号 (row i has bookmark i + 1), so the same order
        // gives 18, 19, 1, 20, 21.
        QCOMPARE(numbers(*bookmarks, 0), (QList<int>{18, 19, 1, 20, 21}));
        // With no columns asked for, the record holds the bookmark column only.
        QCOMPARE(bookmarks->record().count(), 1);

        // A chosen column is checked against the table's own columns, never pasted into SQL.
        for (const auto& [order, columns] :
             {std::pair{QStringLiteral("号; DROP TABLE t"), QStringList()},
              std::pair{QString(), QStringList{QStringLiteral("号) FROM t; DROP TABLE t; --")}}}) {
            // One case puts SQL into the order column and the other into a selected column. Each
            // must fail with an error that quotes the rejected name.
            const auto injected =
                db.selectDateRange(T, n("日"), QDate(2002, 1, 1), QDate(2002, 2, 1), order, columns);
            QVERIFY(!injected);
            QVERIFY(injected.error().contains(QStringLiteral("DROP TABLE t")));
        }
        // A date column the table lacks and a table that does not exist both fail.
        QVERIFY(!db.selectDateRange(T, QStringLiteral("date"), QDate(2002, 1, 1), QDate(2002, 2, 1), {}, {}));
        QVERIFY(!db.selectDateRange(QStringLiteral("nothing"), n("日"), QDate(2002, 1, 1), QDate(2002, 2, 1),
                                    {}, {}));
        // Still 40 rows: neither statement hidden in a name reached the database.
        QCOMPARE(cursorOn(db).rowCount().value_or(-1), qint64(40));
    }
};

// What only a file has: a path, a header, a folder.
class SqlDatabaseFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Three names that must not exist afterwards: a plain missing file, one in a missing folder,
    // and one with ? and # that would carry meaning if the path were read as a URI.
    void missingPathCreatesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << QStringLiteral("none.mdb");
        QTest::newRow("missing folder") << QStringLiteral("nofolder/none.mdb");
        QTest::newRow("uri-like name") << QStringLiteral("a?mode=rwc#x.mdb");
    }
    void missingPathCreatesNothing()
    {
        QFETCH(QString, name);
        const QString path = dir.filePath(name);
        SqlDatabase db;
        // open must not create a file for a missing path. The message contains 数据库文件不存在, and no
        // file appears afterwards.
        const Result<> opened = db.open(path);
        QVERIFY(!opened);
        QVERIFY(!db.isOpen());
        QVERIFY2(opened.error().contains(n("数据库文件不存在")), qPrintable(opened.error()));
        QVERIFY(!QFile::exists(path));
    }

    // Files that exist but are no database: text, an empty file, and the 16-byte SQLite header
    // followed by 4096 filler bytes.
    void notADatabaseFailsClearly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text file") << QByteArray("姓名,性别\n张三,男\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("header then garbage")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(4096, '\x5a');
    }
    void notADatabaseFailsClearly()
    {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(QStringLiteral("bad.mdb"));
        // The three rows share one path, so the previous row's file is removed first.
        QFile::remove(path);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The QFile closes at the end of the block, so the bytes are on disk before open reads
            // them.
            file.write(content);
        }
        SqlDatabase db;
        const Result<> opened = db.open(path);
        QVERIFY(!opened);
        QVERIFY(!db.isOpen());
        QVERIFY2(opened.error().contains(n("不是本系统的数据库")), qPrintable(opened.error()));
        // A failed open must leave the file byte for byte as written, the empty file included.
        QCOMPARE(fileContent(path), content);
        // The connection made for the attempt must not stay registered.
        QVERIFY(!QSqlDatabase::contains(db.connectionName()));
    }

    // create() on an existing file that is no database must fail with 已经存在 and leave the file's
    // content untouched.
    void createRefusesExistingFile()
    {
        const QString path = dir.filePath(QStringLiteral("keep.mdb"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        SqlDatabase db;
        const Result<> created = db.create(path);
        QVERIFY(!created);
        QVERIFY2(created.error().contains(n("已经存在")), qPrintable(created.error()));
        QCOMPARE(fileContent(path), QByteArray("keep me"));
    }

    // Doctors keep files in folders with Chinese names, blanks and signs that mean
    // something in a URI; the file opened must be exactly the file named.
    void unusualPathsOpenTheNamedFile()
    {
        // The folder name holds a blank, #, a percent escape look-alike and ?, and the file name
        // holds a blank too.
        const QString folder = dir.filePath(n("检查 记录#1%20x?y"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + n("/数据 库.mdb");
        {
            SqlDatabase db;
            // This db is destroyed at the end of the block, before the second one opens the same
            // path.
            VERIFY_SUCCEEDS(db.create(path));
            VERIFY_SUCCEEDS(db.createTable(T, sampleColumns));
        }
        // Only the exactly named file is in the folder, so nothing was created under an altered or
        // cut-off name.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{n("数据 库.mdb")});
        SqlDatabase db;
        VERIFY_SUCCEEDS(db.open(path));
        // Opening the same path finds the table created there.
        VERIFY_SUCCEEDS(TableCursor::open(db, T));
    }

    // The engine's extended code tells a write-protected file from a folder that takes no
    // journal file; the doctor must look at the right one.
    void readOnlyFileAndFolderAreToldApart_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // Each row pairs an extended code with the message expected for the same path: "8" is the
        // file case and "1544" the folder case.
        QTest::newRow("file") << n("8") << n("数据库文件是只读的，不能写入：/data/exams.mdb");
        QTest::newRow("folder") << n("1544")
                                << n("数据库文件所在的文件夹是只读的，不能写入：/data/exams.mdb");
    }
    void readOnlyFileAndFolderAreToldApart()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // A QSqlError is built by hand with the engine's read-only text and the extended code as
        // its native error code. The text is the same in both rows, so describeSqlError's choice
        // rests on the code.
        const QSqlError error(n("attempt to write a readonly database"), QString(), QSqlError::StatementError,
                              code);
        QCOMPARE(describeSqlError(error, n("/data/exams.mdb")), expected);
    }
};

int main(int argc, char** argv)
{
    // The application object is created before either test object and lives until main returns.
    QCoreApplication app(argc, argv);
    SqlDatabaseTest shared;
    SqlDatabaseFileTest files;
    // runOnBothEngines gets the shared suite and, in a list, the file-only suite; its return value
    // becomes the process exit code.
    return runOnBothEngines(argc, argv, shared, {&files});
}
#include "tst_sqldatabase.moc"
