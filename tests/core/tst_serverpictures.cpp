#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "editor/ReportSaver.h"
#include "query/ExamRecordSet.h"
#include "settings/ServerDatabaseFields.h"
#include "store/ExamDatabase.h"
#include "store/PictureCache.h"
#include "store/PictureTable.h"
#include "store/ServerAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Outcome = ReportSaver::Outcome;

// The pictures of reports on a shared server: 保存 stores them with the row in its
// transaction, a workstation missing the files fetches them into a cache it checks by
// SHA-256, a row never gets another row's picture, and an older server gets the table.
class ServerPicturesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    QString location;

    QString databaseName() const { return ServerAddress::parse(location)->database; }

    void runSql(const QString& statement) const
    {
        const QString failed = testServer().run(databaseName(), statement);
        if (!failed.isEmpty())
            qFatal("%s: %s", qPrintable(statement), qPrintable(failed));
    }

    // A small BMP of one colour in the test's folder.
    QString pictureFile(const QString& name, const QColor& colour) const
    {
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(colour);
        const QString path = env->path(name);
        if (!picture.save(path, "BMP"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ExamInHand& exam() { return env->session->exam(); }

    // The exam in hand with these pictures (slot 1 first) saved under this exam number.
    Outcome save(const QString& name, const QString& examNo, const QStringList& pictures)
    {
        ReportForm form = exam().form();
        form.patientName = name;
        form.examNo = examNo;
        form.examDateText = QStringLiteral("2002年6月9日");
        exam().fillFromEditor(form);
        for (int slot = 1; slot <= 4; ++slot)
            exam().setPicture(slot, pictures.value(slot - 1));
        return ReportSaver::save(*env->session);
    }

    // What the server holds for the row: path -> bytes, each checked against its digest
    // and size columns.
    QHash<QString, QByteArray> held(qint64 row) const
    {
        SqlDatabase database;
        if (!database.open(location))
            qFatal("cannot reach the test server");
        QSqlQuery query(database.connection());
        query.prepare(QStringLiteral("SELECT path, bytes, sha256, size FROM echopicture WHERE examrow = ?"));
        query.addBindValue(row);
        QHash<QString, QByteArray> pictures;
        if (!query.exec())
            qFatal("cannot read echopicture");
        while (query.next()) {
            const QByteArray bytes = query.value(1).toByteArray();
            if (PictureTable::digest(bytes) != query.value(2).toString() ||
                bytes.size() != query.value(3).toLongLong())
                qFatal("the digest or size column does not match the bytes");
            pictures.insert(query.value(0).toString(), bytes);
        }
        return pictures;
    }

    qint64 count(const QString& table) const
    {
        SqlDatabase database;
        if (!database.open(location))
            qFatal("cannot reach the test server");
        QSqlQuery query(database.connection());
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !query.next())
            qFatal("cannot count %s", qPrintable(table));
        return query.value(0).toLongLong();
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        location = testServer().newDatabase();
        VERIFY_SUCCEEDS(createExamDatabase(location));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::ExamDatabase, location));
    }
    void cleanup()
    {
        env.reset();
        qunsetenv("PGPASSWORD");
    }

    // The exam in hand knows what the server holds for its row after a save, so that its
    // outputs check the files here without asking: the digests of exactly these pictures.
    void verifyHeldInHand(const QHash<QString, QByteArray>& pictures)
    {
        QHash<QString, QString> digests;
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
            digests.insert(it.key(), PictureTable::digest(it.value()));
        QVERIFY(exam().heldPictures() && exam().heldPictures()->kept);
        QCOMPARE(exam().heldPictures()->digests, digests);
    }

    // A save stores the bytes of each picture the row names, exactly as captured; a later
    // save of the same row keeps what is held, adds new pictures and drops the left ones.
    void saveStoresThePicturesWithTheRow()
    {
        const QStringList first = {pictureFile(QStringLiteral("a1.bmp"), Qt::red),
                                   pictureFile(QStringLiteral("a2.bmp"), Qt::green),
                                   pictureFile(QStringLiteral("a3.bmp"), Qt::blue),
                                   pictureFile(QStringLiteral("a4.bmp"), Qt::yellow)};
        QCOMPARE(save(QStringLiteral("张三"), QStringLiteral("609001"), first), Outcome::Added);
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
        const qint64 row = *exam().storedRow();
        QHash<QString, QByteArray> expected;
        for (const QString& path : first)
            expected.insert(path, bytesOf(path));
        QCOMPARE(held(row), expected);
        verifyHeldInHand(expected);

        const QString replacement = pictureFile(QStringLiteral("a2-new.bmp"), Qt::magenta);
        QCOMPARE(save(QStringLiteral("张三"), QStringLiteral("609001"), {first[0], replacement, first[2]}),
                 Outcome::Overwritten);
        expected.remove(first[1]);
        expected.remove(first[3]);
        expected.insert(replacement, bytesOf(replacement));
        QCOMPARE(held(row), expected);
        verifyHeldInHand(expected);

        // Deleted in the query window, the row takes its pictures along.
        SqlDatabase database;
        VERIFY_SUCCEEDS(database.open(location));
        ExamRecordSet records(database);
        VERIFY_SUCCEEDS(records.select({QDate(2002, 6, 1), QDate(2002, 6, 30), {}}));
        QCOMPARE(records.bookmark(0), row);
        VERIFY_SUCCEEDS(records.deleteRow(0));
        QCOMPARE(count(PictureTable::Table), 0);
    }

    // A picture that cannot be read makes the save say so, and nothing is written: not
    // the row, not the other pictures.
    void unreadablePictureSavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void unreadablePictureSavesNothing()
    {
        QFETCH(QString, kind);
        const QString bad = env->path(QStringLiteral("bad.bmp"));
        if (kind == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        else if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(bad));
        const QString good = pictureFile(QStringLiteral("good.bmp"), Qt::red);

        QCOMPARE(save(QStringLiteral("李四"), QStringLiteral("609002"), {good, bad}), Outcome::NotSaved);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString told = env->dialogs.messages.first().text;
        QVERIFY2(told.startsWith(QStringLiteral("报告没有保存。")) && told.contains(bad), qPrintable(told));
        QCOMPARE(count(ExamColumns::Table), 0);
        QCOMPARE(count(PictureTable::Table), 0);
        QVERIFY(!exam().storedRow());
    }

    // Two workstations may name different pictures alike (the same image folder, or a
    // picture loaded from a stick): each row is drawn from its own bytes, never from the
    // other's, though a file of that name is here; when the server cannot give the row's
    // own, the file here is still not used.
    void rowsNamingOnePathKeepTheirOwnPictures()
    {
        const QString path = pictureFile(QStringLiteral("shared-name.bmp"), Qt::red);
        const QByteArray red = bytesOf(path);
        QCOMPARE(save(QStringLiteral("王五"), QStringLiteral("609003"), {path}), Outcome::Added);
        const qint64 first = *exam().storedRow();

        // The other workstation's file of that name.
        pictureFile(QStringLiteral("shared-name.bmp"), Qt::blue);
        const QByteArray blue = bytesOf(path);
        exam().startNew(ReportForm{});
        QCOMPARE(save(QStringLiteral("赵六"), QStringLiteral("609004"), {path}), Outcome::Added);
        const qint64 second = *exam().storedRow();
        QVERIFY(first != second);

        // The file here is the second row's picture.
        QTemporaryDir cache;
        PictureCache::Fetched ofFirst = PictureCache::fetch(location, first, {path}, cache.path());
        const PictureCache::Fetched ofSecond = PictureCache::fetch(location, second, {path}, cache.path());
        QVERIFY(ofFirst.refused.isEmpty() && ofSecond.refused.isEmpty());
        QCOMPARE(bytesOf(ofFirst.copies.value(path)), red);
        QVERIFY(ofSecond.copies.isEmpty()); // read from the file here

        // Gone here: each row still gets its own.
        QVERIFY(QFile::remove(path));
        QCOMPARE(bytesOf(PictureCache::fetch(location, second, {path}, cache.path()).copies.value(path)),
                 blue);

        // The first row's bytes damaged on the server, the other picture back here: refused,
        // and the file here is not read in its place.
        pictureFile(QStringLiteral("shared-name.bmp"), Qt::blue);
        runSql(QStringLiteral("UPDATE echopicture SET bytes = bytes || '\\x00'::bytea WHERE examrow = %1")
                   .arg(first));
        QTemporaryDir fresh;
        ofFirst = PictureCache::fetch(location, first, {path}, fresh.path());
        QCOMPARE(ofFirst.refused.keys(), QStringList{path});
        QVERIFY(ofFirst.copies.isEmpty());
        StoredExam reopened;
        reopened.pictures[0] = path;
        reopened.row = first;
        reopened.fetched = ofFirst;
        exam().reopen(reopened);
        QCOMPARE(exam().pictureFile(1), QString());
        QCOMPARE(exam().refusedPictures().size(), 1);
    }

    // Every copy is checked against the digest the server holds: a copy changed on disk
    // is fetched again, bytes changed on the server are refused and named, and the
    // server's digest never names a file outside the cache folder.
    void fetchedCopiesAreChecked()
    {
        const QString one = pictureFile(QStringLiteral("one.bmp"), Qt::red);
        const QString two = pictureFile(QStringLiteral("two.bmp"), Qt::green);
        const QByteArray oneBytes = bytesOf(one);
        const QByteArray twoBytes = bytesOf(two);
        QCOMPARE(save(QStringLiteral("孙七"), QStringLiteral("609005"), {one, two}), Outcome::Added);
        const qint64 row = *exam().storedRow();
        QVERIFY(QFile::remove(one) && QFile::remove(two));
        const QString notHeld = env->path(QStringLiteral("never-saved.bmp"));

        QTemporaryDir cache;
        PictureCache::Fetched fetched =
            PictureCache::fetch(location, row, {one, two, notHeld, QString(), one}, cache.path());
        QVERIFY(fetched.refused.isEmpty());
        QCOMPARE(fetched.copies.size(), 2); // the picture the server does not hold is left to the print check
        const QString oneCopy = fetched.copies.value(one);
        QCOMPARE(oneCopy, QDir(cache.path()).filePath(PictureTable::digest(oneBytes)));
        QCOMPARE(bytesOf(oneCopy), oneBytes);
        QCOMPARE(bytesOf(fetched.copies.value(two)), twoBytes);

        // A copy changed on disk, even into another whole picture of its size with its
        // time put back, is fetched again: it was checked before, and is checked anew.
        QCOMPARE(PictureCache::fetch(location, row, {one}, cache.path()).copies.value(one), oneCopy);
        QCOMPARE(twoBytes.size(), oneBytes.size());
        const QDateTime written = QFileInfo(oneCopy).lastModified();
        QFile tampered(oneCopy);
        QVERIFY(tampered.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(tampered.write(twoBytes), twoBytes.size());
        QVERIFY(tampered.flush() && tampered.setFileTime(written, QFileDevice::FileModificationTime));
        tampered.close();
        QCOMPARE(QFileInfo(oneCopy).lastModified(), written);
        fetched = PictureCache::fetch(location, row, {one}, cache.path());
        QCOMPARE(fetched.copies.value(one), oneCopy);
        QCOMPARE(bytesOf(oneCopy), oneBytes);

        // Bytes altered on the server are refused, named, and nothing is written.
        QTemporaryDir fresh;
        runSql(QStringLiteral("UPDATE echopicture SET bytes = decode('424d00', 'hex') WHERE path = '%1'")
                   .arg(two));
        fetched = PictureCache::fetch(location, row, {one, two}, fresh.path());
        QCOMPARE(fetched.copies.keys(), QStringList{one});
        QCOMPARE(fetched.refused.keys(), QStringList{two});
        QVERIFY2(fetched.refused.value(two).contains(QStringLiteral("校验值不符")),
                 qPrintable(fetched.refused.value(two)));
        QCOMPARE(QDir(fresh.path()).entryList(QDir::Files), QStringList{PictureTable::digest(oneBytes)});

        // A digest that is no digest names no file.
        runSql(QStringLiteral("UPDATE echopicture SET sha256 = '../../escaped' WHERE path = '%1'").arg(one));
        QTemporaryDir third;
        fetched =
            PictureCache::fetch(location, row, {one}, QDir(third.path()).filePath(QStringLiteral("a/b")));
        QVERIFY(fetched.copies.isEmpty());
        QCOMPARE(fetched.refused.size(), 1);
        QVERIFY(!QFileInfo::exists(QDir(third.path()).filePath(QStringLiteral("escaped"))));

        // An unreachable server: a picture missing here is refused with the reason, and
        // nothing is made up.
        const QString unreachable = QStringLiteral("postgresql://echo@127.0.0.1:1/nothing");
        fetched = PictureCache::fetch(unreachable, row, {one}, third.path());
        QVERIFY(fetched.copies.isEmpty() && !fetched.held);
        QCOMPARE(fetched.refused.keys(), QStringList{one});
        QVERIFY2(fetched.refused.value(one).startsWith(QStringLiteral("不能从数据库服务器取得：")),
                 qPrintable(fetched.refused.value(one)));
    }

    // The cache keeps the copies used last within its size; other files stay.
    void cacheKeepsTheCopiesUsedLast()
    {
        QTemporaryDir cache;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto copy = [&cache, &now](char digit, int hoursAgo, const QString& name = {}) {
            const QString file =
                QDir(cache.path()).filePath(name.isEmpty() ? QString(64, QLatin1Char(digit)) : name);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(1000, 'x')) != 1000 || !out.flush())
                qFatal("cannot write %s", qPrintable(file));
            out.setFileTime(now.addSecs(-3600 * hoursAgo), QFileDevice::FileModificationTime);
            return file;
        };
        const QString oldest = copy('a', 30);
        const QString older = copy('b', 20);
        const QString recent = copy('c', 2);
        const QString newest = copy('d', 0);
        const QString notACopy = copy('e', 40, QStringLiteral("notes.txt"));
        PictureCache::trim(cache.path(), 2500);
        QCOMPARE(QFileInfo::exists(newest) && QFileInfo::exists(recent), true);
        QCOMPARE(QFileInfo::exists(older) || QFileInfo::exists(oldest), false);
        QVERIFY(QFileInfo::exists(notACopy));
    }

    // What the server holds, read with the row on the caller's connection, checks the files
    // here and the cache without a connection of the fetch's own: an unreachable server
    // still gets the right pictures shown and a same-named other file refused.
    void heldDigestsCheckWithoutAConnection()
    {
        const QString kept = pictureFile(QStringLiteral("kept.bmp"), Qt::red);
        const QString gone = pictureFile(QStringLiteral("gone.bmp"), Qt::green);
        const QString other = pictureFile(QStringLiteral("other.bmp"), Qt::blue);
        QCOMPARE(save(QStringLiteral("吴九"), QStringLiteral("609009"), {kept, gone, other}), Outcome::Added);
        const qint64 row = *exam().storedRow();
        QTemporaryDir cache;
        QCOMPARE(PictureCache::fetch(location, row, {gone}, cache.path()).copies.size(), 0); // the file here
        const QString goneCopy = QDir(cache.path()).filePath(PictureTable::digest(bytesOf(gone)));
        QVERIFY(QFile::copy(gone, goneCopy)); // cached, last used long ago
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-30);
        QFile aged(goneCopy);
        QVERIFY(aged.open(QIODevice::ReadOnly) &&
                aged.setFileTime(longAgo, QFileDevice::FileModificationTime));
        aged.close();
        QVERIFY(QFile::remove(gone));
        const QByteArray blue = bytesOf(other);
        pictureFile(QStringLiteral("other.bmp"), Qt::yellow); // another picture of its name

        SqlDatabase query;
        VERIFY_SUCCEEDS(query.open(location));
        const Result<PictureCache::Held> held = PictureCache::heldFor(query, row);
        VERIFY_SUCCEEDS(held);
        QVERIFY(held->kept);
        QCOMPARE(held->digests.size(), 3);

        const PictureCache::Fetched fetched =
            PictureCache::fetch(QStringLiteral("postgresql://echo@127.0.0.1:1/nothing"), row,
                                {kept, gone, other}, cache.path(), *held);
        QVERIFY(!fetched.copies.contains(kept)); // the file here is the row's
        QCOMPARE(fetched.copies.value(gone), QDir(cache.path()).filePath(held->digests.value(gone)));
        QCOMPARE(fetched.refused.keys(), QStringList{other});              // its bytes would need the server
        QVERIFY(QFileInfo(goneCopy).lastModified() > longAgo.addDays(29)); // used now: trimmed last
        QCOMPARE(fetched.held->digests, held->digests);

        // Reachable, the other file's place gets the row's own bytes.
        const PictureCache::Fetched reached =
            PictureCache::fetch(location, row, {other}, cache.path(), *held);
        QVERIFY(reached.refused.isEmpty());
        QCOMPARE(bytesOf(reached.copies.value(other)), blue);
    }

    // A database made by an older version has no picture table: 测试连接 says so, 新建
    // adds it and leaves the rows alone, and a save on a role that may not make it saves
    // the report with a warning saying how IT adds it.
    void olderServerGetsThePictureTable()
    {
        const QString held = pictureFile(QStringLiteral("older.bmp"), Qt::red);
        QCOMPARE(save(QStringLiteral("周八"), QStringLiteral("609006"), {held}), Outcome::Added);
        runSql(QStringLiteral("DROP TABLE echopicture"));
        const ServerAddress address = *ServerAddress::parse(location);

        const Result<QString> tested = testServerConnection(address);
        VERIFY_SUCCEEDS(tested);
        QVERIFY2(tested->contains(QStringLiteral("没有图片表 echopicture")) &&
                     tested->contains(QStringLiteral("新建")),
                 qPrintable(*tested));
        const Result<QString> added = createServerExamTable(address);
        VERIFY_SUCCEEDS(added);
        QVERIFY2(added->contains(QStringLiteral("已补建它缺少的表 echopicture")), qPrintable(*added));
        QCOMPARE(count(ExamColumns::Table), 1);
        QCOMPARE(count(PictureTable::Table), 0);
        const Result<QString> again = createServerExamTable(address);
        QVERIFY(!again);
        QVERIFY2(again.error().contains(QStringLiteral("没有新建")), qPrintable(again.error()));

        // A workstation role that may write the exam tables but neither make nor use this one.
        runSql(QStringLiteral("DROP TABLE echopicture; REVOKE CREATE ON SCHEMA public FROM PUBLIC, %1; "
                              "GRANT SELECT, INSERT, UPDATE, DELETE ON echosysset, echostudy TO %1")
                   .arg(PostgresTestServer::PasswordUser));
        qputenv("PGPASSWORD", PostgresTestServer::Password.toUtf8());
        VERIFY_SUCCEEDS(env->settings->write(
            SettingsKeys::ExamDatabase, testServer().uri(databaseName(), PostgresTestServer::PasswordUser)));
        env->dialogs.messages.clear();
        QCOMPARE(save(QStringLiteral("周八"), QStringLiteral("609006"), {held}), Outcome::Overwritten);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString told = env->dialogs.messages.first().text;
        QVERIFY2(told.startsWith(QStringLiteral("报告已经保存，但图片没有存入数据库服务器")) &&
                     told.contains(QStringLiteral("科室共用的数据库服务器")),
                 qPrintable(told));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ServerPicturesTest test;
    return runWithTestServer(argc, argv, test);
}

#include "tst_serverpictures.moc"
