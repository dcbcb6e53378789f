/*
 * Tests the backup of a workstation's exam database, dictionary, settings and pictures into a
 * dated folder, the check of a backup against its manifest, the restore into a new folder, and
 * when a backup reminder falls due. Each test builds its own Workstation in temporary folders, and
 * the helpers read back file bytes, table rows, dictionary phrases and whole-folder snapshots so
 * results are compared with what was written. Backup, check and restore each take a BackupWork;
 * most tests pass a default one, and the cancel test gives it progress and cancel callbacks. Dates
 * and times are fixed so folder names and reminder thresholds come out alike on every run.
 */
#include "ExamFixture.h"
#include "ResultChecks.h"
#include "SmallFileSystem.h"
#include "backup/BackupCheck.h"
#include "backup/BackupManifest.h"
#include "backup/BackupReminder.h"
#include "backup/BackupRestore.h"
#include "backup/ExamBackup.h"
#include "dicom/DicomStudy.h"
#include "store/DatabaseCheck.h"
#include "store/ExamDatabase.h"
#include "store/SettingsStore.h"
#include "store/StudyTable.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace
{

// A file that cannot be opened reads as empty bytes.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Any failed write ends the whole test run, so no test goes on with a half-written fixture.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A small BMP whose pixels depend on `seed`.
QByteArray pictureBytes(int seed, int side = 16)
{
    // The colour is taken channel by channel modulo 256: seed 1 gives (37, 91, 13) and seed 2
    // gives (74, 182, 26). Pictures of the same side have the same size whatever the seed, so they
    // differ only in bytes.
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(QColor::fromRgb(seed * 37 % 256, seed * 91 % 256, seed * 13 % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Two paths with the same inode on one file system are hard links to one file, which is how the
// linking test tells a link from a copy.
ino_t inodeOf(const QString& path)
{
    struct stat status {
    };
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

// Every row as stored: bookmark first, then the 21 columns.
QList<QVariantList> rowsOf(const QString& path)
{
    // Ordering by rowid lets two databases be compared row for row, the rowid included.
    SqlDatabase database;
    if (!database.open(path))
        qFatal("cannot open %s", qPrintable(path));
    QSqlQuery query(database.connection());
    query.exec(QStringLiteral("SELECT rowid, * FROM echosysset ORDER BY rowid"));
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < query.record().count(); ++column)
            row.append(query.value(column));
        rows.append(row);
    }
    return rows;
}

// Each phrase reads as its first two columns joined by a slash, e.g. 肝/肝脏大小形态正常.
QStringList phrasesOf(const QString& dictionary)
{
    SqlDatabase database;
    if (!database.open(dictionary))
        qFatal("cannot open %s", qPrintable(dictionary));
    QSqlQuery query(database.connection());
    query.exec(QStringLiteral("SELECT * FROM part"));
    QStringList phrases;
    while (query.next())
        phrases.append(query.value(0).toString() + QLatin1Char('/') + query.value(1).toString());
    return phrases;
}

// The whole of a workstation's data folder as bytes and modification times, to prove it untouched.
QMap<QString, std::pair<QByteArray, qint64>> folderState(const QString& folder)
{
    // Paths are the keys, hidden files and subfolders included; the time in milliseconds shows a
    // rewrite even when the bytes come out the same.
    QMap<QString, std::pair<QByteArray, qint64>> state;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        state.insert(path, {contentOf(path), QFileInfo(path).lastModified().toMSecsSinceEpoch()});
    }
    return state;
}

// A workstation's data: an exam database whose rows name pictures in the image folder and
// one elsewhere with the same file name, one picture that has gone, a dictionary and the
// settings file; and a folder standing in for the USB disk.
struct Workstation {
    // The four rows name images/1.bmp twice (rows 1 and 3), loaded/1.bmp whose file name clashes
    // with it, images/2.bmp and 3.bmp, a gone.bmp that is never written, and no picture at all;
    // that leaves four distinct existing pictures to back up.
    Workstation()
    {
        QDir(data.path()).mkpath(QStringLiteral("images"));
        QDir(data.path()).mkpath(QStringLiteral("loaded"));
        exam = data.filePath(QStringLiteral("echodata.mdb"));
        dictionary = data.filePath(QStringLiteral("Systemdoc.mdb"));
        settingsFile = data.filePath(QStringLiteral("settings.json"));
        SqlDatabase phrases;
        if (!phrases.create(dictionary) ||
            !phrases.createTable(QStringLiteral("part"), {{QStringLiteral("部位"), ColumnKind::Text, 20},
                                                          {QStringLiteral("用语"), ColumnKind::Memo}}) ||
            !phrases.exec(QStringLiteral("INSERT INTO part VALUES ('肝', '肝脏大小形态正常')")))
            qFatal("cannot make the dictionary");
        phrases.close();
        writeFile(settingsFile, R"({"echo":[]})");
        for (int i = 1; i <= 3; ++i)
            writeFile(image(i), pictureBytes(i));
        writeFile(data.filePath(QStringLiteral("loaded/1.bmp")), pictureBytes(40));
        writeExamRows(exam, {row(QStringLiteral("王建国"), 1217001, image(1), image(2)),
                             row(QStringLiteral("李梅"), 1217002,
                                 data.filePath(QStringLiteral("loaded/1.bmp")), image(3)),
                             row(QStringLiteral("张三"), 1217003, image(1), gone()),
                             row(QStringLiteral("赵六"), 1217004, {}, {})});
    }

    QString image(int number) const { return data.filePath(QStringLiteral("images/%1.bmp").arg(number)); }
    QString gone() const { return data.filePath(QStringLiteral("images/gone.bmp")); }
    // All rows share one exam date; an empty path leaves that picture column unset, so it is
    // stored as null.
    static ExamRow row(const QString& name, int number, const QString& first, const QString& second)
    {
        ExamRow values{{ExamColumns::Name, name},
                       {ExamColumns::ExamNo, number},
                       {ExamColumns::ExamDate, QDate(2026, 12, 17)},
                       {ExamColumns::Findings, QStringLiteral("肝脏大小形态正常")}};
        if (!first.isEmpty())
            values.insert(ExamColumns::Image1, first);
        if (!second.isEmpty())
            values.insert(ExamColumns::Image2, second);
        return values;
    }
    ExamBackup::Sources sources() const { return {exam, dictionary, settingsFile}; }
    // The default time gives the folder name echo-backup-20261217-180000; a second backup in the
    // same test passes another time so its folder name differs.
    Result<ExamBackup::Outcome> backUp(const QDateTime& when = QDateTime(QDate(2026, 12, 17), QTime(18, 0)))
    {
        BackupWork work;
        return ExamBackup::make(sources(), disk.path(), when, work);
    }

    // Both folders and everything in them go with the Workstation.
    QTemporaryDir data;
    QTemporaryDir disk;
    QString exam;
    QString dictionary;
    QString settingsFile;
};

} // namespace

class BackupTest : public QObject
{
    Q_OBJECT
private slots:
    // Seven files: the exam database, the dictionary, the settings and the four distinct pictures.
    void backupHoldsEveryFileTheManifestNames()
    {
        Workstation station;
        const Result<ExamBackup::Outcome> outcome = station.backUp();
        VERIFY_SUCCEEDS(outcome);
        QCOMPARE(QFileInfo(outcome->folder).fileName(), QStringLiteral("echo-backup-20261217-180000"));
        QCOMPARE(outcome->pictures, 4); // 1, 2, 3 and the other folder's 1.bmp, each once
        QCOMPARE(outcome->linkedPictures, 0);
        QCOMPARE(outcome->missing, QStringList{station.gone()});

        const Result<BackupManifest> manifest = BackupManifest::read(outcome->folder);
        VERIFY_SUCCEEDS(manifest);
        QCOMPARE(manifest->files.size(), 7);
        QStringList names;
        for (const BackupEntry& entry : manifest->files) {
            names.append(entry.path);
            const QString copy = QDir(outcome->folder).filePath(entry.path);
            QCOMPARE(QFileInfo(copy).size(), entry.size);
            QCOMPARE(QCryptographicHash::hash(contentOf(copy), QCryptographicHash::Sha256).toHex(),
                     entry.sha256);
            // Only pictures and settings are compared byte for byte with their originals; the
            // database copy is checked by its rows below.
            if (entry.kind == BackupEntry::Kind::Picture || entry.kind == BackupEntry::Kind::Settings)
                QCOMPARE(contentOf(copy), contentOf(entry.original));
        }
        // Two pictures named 1.bmp from different folders stay apart.
        QVERIFY(names.contains(QStringLiteral("pictures/1.bmp")));
        // The second 1.bmp to arrive gets a -2 suffix instead of replacing the first.
        QVERIFY(names.contains(QStringLiteral("pictures/1-2.bmp")));
        QCOMPARE(rowsOf(QDir(outcome->folder).filePath(QStringLiteral("database/echodata.mdb"))),
                 rowsOf(station.exam));
        // Nothing unfinished is left beside it.
        QCOMPARE(QDir(station.disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(outcome->folder).fileName()});
    }

    void restoreGivesTheRowsAndPicturesBackWithoutTouchingTheCurrentFiles()
    {
        Workstation station;
        // A DICOM identity naming a picture by its path follows the picture.
        {
            auto exam = ExamDatabase::open(station.exam);
            VERIFY_SUCCEEDS(exam);
            VERIFY_SUCCEEDS(StudyTable::ensure((*exam)->database()));
            TableCursor& rows = (*exam)->records();
            VERIFY_SUCCEEDS(rows.moveFirst());
            DicomStudy study;
            study.studyInstanceUid = QStringLiteral("1.2.3");
            study.pictureInstanceUids.insert(station.image(1), QStringLiteral("1.2.3.1"));
            VERIFY_SUCCEEDS(StudyTable::write((*exam)->database(), rows, study));
        }
        const Result<ExamBackup::Outcome> outcome = station.backUp();
        VERIFY_SUCCEEDS(outcome);
        // Taken after the backup so the restore alone must leave it equal.
        const auto before = folderState(station.data.path());

        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("恢复"));
        BackupWork work;
        const Result<BackupRestore::Restored> restored =
            BackupRestore::restore(outcome->folder, target, work);
        VERIFY_SUCCEEDS(restored);
        QCOMPARE(folderState(station.data.path()), before);
        QCOMPARE(restored->examDatabase, target + QStringLiteral("/echodata.mdb"));
        QCOMPARE(restored->dictionary, target + QStringLiteral("/Systemdoc.mdb"));
        QCOMPARE(restored->imageFolder, target + QStringLiteral("/images"));
        QCOMPARE(restored->pictures, 4);
        QCOMPARE(phrasesOf(restored->dictionary), phrasesOf(station.dictionary));

        const QList<QVariantList> original = rowsOf(station.exam);
        const QList<QVariantList> back = rowsOf(restored->examDatabase);
        QCOMPARE(back.size(), original.size());
        // The loop finds Image1 among the table's columns and the increment then skips the rowid
        // that rowsOf puts first. If Image1 were column 4, its value would sit at index 5 of a
        // row; the four picture columns are taken to follow one another from there.
        qsizetype firstPicture = 0; // after the bookmark
        while (examTableColumns().at(firstPicture).name != ExamColumns::Image1)
            ++firstPicture;
        ++firstPicture;
        for (qsizetype row = 0; row < original.size(); ++row)
            for (qsizetype column = 0; column < original[row].size(); ++column) {
                const QVariant was = original[row][column];
                const QVariant now = back[row][column];
                const bool picture = column >= firstPicture && column < firstPicture + 4;
                // Columns other than pictures, empty pictures and the picture that was already
                // gone are restored as stored; only pictures that were copied get new paths.
                if (!picture || was.isNull() || was.toString() == station.gone()) {
                    QCOMPARE(now, was); // the bookmark included
                    continue;
                }
                // A restored picture: inside the new folder, the same bytes as the original.
                QVERIFY2(now.toString().startsWith(restored->imageFolder + QLatin1Char('/')),
                         qPrintable(now.toString()));
                QCOMPARE(contentOf(now.toString()), contentOf(was.toString()));
            }
        VERIFY_SUCCEEDS(DatabaseCheck::check(restored->examDatabase));

        auto exam = ExamDatabase::open(restored->examDatabase);
        VERIFY_SUCCEEDS(exam);
        TableCursor& rows = (*exam)->records();
        VERIFY_SUCCEEDS(rows.moveFirst());
        const Result<std::optional<DicomStudy>> study = StudyTable::read((*exam)->database(), rows);
        VERIFY_SUCCEEDS(study);
        QVERIFY(study->has_value());
        // The identity is looked up by the picture's restored path, so it has followed the picture
        // to its new place.
        QCOMPARE((*study)->pictureInstanceUids.value(rows.value(ExamColumns::Image1).toString()),
                 QStringLiteral("1.2.3.1"));
    }

    void restoreWritesOnlyIntoANewOrEmptyFolder()
    {
        Workstation station;
        const Result<ExamBackup::Outcome> outcome = station.backUp();
        VERIFY_SUCCEEDS(outcome);
        const auto before = folderState(station.data.path());
        BackupWork work;
        // The current data folder itself, and any folder holding a file.
        for (const QString& target : {station.data.path(), station.data.filePath(QStringLiteral("images"))}) {
            const Result<BackupRestore::Restored> refused =
                BackupRestore::restore(outcome->folder, target, work);
            QVERIFY(!refused);
            QVERIFY2(refused.error().contains(QStringLiteral("不是空文件夹")), qPrintable(refused.error()));
        }
        QCOMPARE(folderState(station.data.path()), before);
        // Into the backup it restores from: refused too.
        QVERIFY(!BackupRestore::restore(outcome->folder, outcome->folder + QStringLiteral("/new"), work));
        // An empty folder is used as it is.
        QTemporaryDir empty;
        VERIFY_SUCCEEDS(BackupRestore::restore(outcome->folder, empty.path(), work));
    }

    void restoreOfADamagedBackupLeavesNothingBehind()
    {
        Workstation station;
        const Result<ExamBackup::Outcome> outcome = station.backUp();
        VERIFY_SUCCEEDS(outcome);
        QByteArray picture = contentOf(outcome->folder + QStringLiteral("/pictures/3.bmp"));
        // Flipping one bit in the middle keeps the size, so only the checksum can catch it.
        picture[picture.size() / 2] = char(picture[picture.size() / 2] ^ 0x40);
        QFile::remove(outcome->folder + QStringLiteral("/pictures/3.bmp"));
        writeFile(outcome->folder + QStringLiteral("/pictures/3.bmp"), picture);

        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("new"));
        BackupWork work;
        const Result<BackupRestore::Restored> refused = BackupRestore::restore(outcome->folder, target, work);
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(QStringLiteral("pictures/3.bmp")), qPrintable(refused.error()));
        // The failed restore leaves not even the target folder.
        QVERIFY(!QFileInfo::exists(target));
    }

    void verifyNamesTheFileThatDiffers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        // flip keeps the size but changes the bytes, cut drops the last 512 bytes so the size
        // differs, and remove deletes the file; each yields a distinct message.
        QTest::newRow("picture bit") << "pictures/2.bmp"
                                     << "flip"
                                     << "pictures/2.bmp：内容与清单不符";
        QTest::newRow("database cut") << "database/echodata.mdb"
                                      << "cut"
                                      << "database/echodata.mdb：大小与清单不符";
        QTest::newRow("dictionary gone") << "dictionary/Systemdoc.mdb"
                                         << "remove"
                                         << "dictionary/Systemdoc.mdb：文件不见了";
        QTest::newRow("settings bit") << "settings/settings.json"
                                      << "flip"
                                      << "settings/settings.json：内容与清单不符";
    }

    void verifyNamesTheFileThatDiffers()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(QString, named);
        Workstation station;
        const Result<ExamBackup::Outcome> outcome = station.backUp();
        VERIFY_SUCCEEDS(outcome);
        BackupWork work;
        const Result<QStringList> whole = BackupCheck::verify(outcome->folder, work);
        VERIFY_SUCCEEDS(whole);
        // The undamaged backup first checks clean, so the one difference found afterwards comes
        // from the damage alone.
        QCOMPARE(*whole, QStringList());

        const QString path = QDir(outcome->folder).filePath(file);
        QByteArray bytes = contentOf(path);
        QFile::remove(path);
        if (damage == QStringLiteral("flip")) {
            // The low bit of the second-last byte; for remove nothing is written back and the file
            // stays gone.
            bytes[bytes.size() - 2] = char(bytes[bytes.size() - 2] ^ 1);
            writeFile(path, bytes);
        } else if (damage == QStringLiteral("cut")) {
            writeFile(path, bytes.left(bytes.size() - 512));
        }
        const Result<QStringList> checked = BackupCheck::verify(outcome->folder, work);
        VERIFY_SUCCEEDS(checked);
        QCOMPARE(checked->size(), 1);
        QVERIFY2(checked->first().startsWith(named), qPrintable(checked->first()));
    }

    void verifyRefusesAFolderThatIsNoBackup()
    {
        QTemporaryDir folder;
        BackupWork work;
        // A folder with no manifest at all is refused outright.
        QVERIFY(!BackupCheck::verify(folder.path(), work));
        // An entry whose path leads out of the backup folder makes the whole backup count as
        // damaged rather than a file elsewhere being checked.
        writeFile(folder.filePath(QStringLiteral("manifest.json")),
                  "{\"program\":\"echo\",\"version\":1,"
                  "\"created\":\"2026-12-17T18:00:00\",\"files\":"
                  "[{\"kind\":\"picture\",\"path\":\"../../etc/passwd\","
                  "\"size\":1,\"sha256\":\"" +
                      QByteArray(64, 'a') + "\"}]}");
        const Result<QStringList> refused = BackupCheck::verify(folder.path(), work);
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(QStringLiteral("已损坏")), qPrintable(refused.error()));
    }

    void unchangedPicturesAreLinkedToThePreviousBackup()
    {
        Workstation station;
        const Result<ExamBackup::Outcome> first = station.backUp();
        VERIFY_SUCCEEDS(first);
        // A changed picture (other bytes, same size, a later time) and a new exam with a new picture.
        writeFile(station.image(2), pictureBytes(77));
        // A minute ahead of now, so the changed picture differs in modification time as well as
        // bytes while its size stays the same.
        const QDateTime later = QDateTime::currentDateTime().addSecs(60);
        QFile picture(station.image(2));
        QVERIFY(picture.open(QIODevice::ReadWrite));
        QVERIFY(picture.setFileTime(later, QFileDevice::FileModificationTime));
        picture.close();
        writeFile(station.image(4), pictureBytes(4));
        writeExamRows(station.exam,
                      {Workstation::row(QStringLiteral("钱七"), 1217005, station.image(4), {})});

        const Result<ExamBackup::Outcome> second =
            station.backUp(QDateTime(QDate(2026, 12, 18), QTime(18, 0)));
        VERIFY_SUCCEEDS(second);
        // Five pictures: the four from before and images/4.bmp. Three are linked; 2.bmp, which
        // changed, and 4.bmp, which is new, are copied.
        QCOMPARE(second->pictures, 5);
        QCOMPARE(second->linkedPictures, 3); // 1.bmp, 3.bmp and the other folder's 1.bmp
        for (const QString& name :
             {QStringLiteral("1.bmp"), QStringLiteral("3.bmp"), QStringLiteral("1-2.bmp")})
            QCOMPARE(inodeOf(second->folder + QStringLiteral("/pictures/") + name),
                     inodeOf(first->folder + QStringLiteral("/pictures/") + name));
        QVERIFY(inodeOf(second->folder + QStringLiteral("/pictures/2.bmp")) !=
                inodeOf(first->folder + QStringLiteral("/pictures/2.bmp")));
        // Rewriting 2.bmp for the second backup left the first backup's copy as it was.
        QCOMPARE(contentOf(second->folder + QStringLiteral("/pictures/2.bmp")), pictureBytes(77));
        QCOMPARE(contentOf(first->folder + QStringLiteral("/pictures/2.bmp")), pictureBytes(2));
        BackupWork work;
        for (const QString& folder : {first->folder, second->folder}) {
            const Result<QStringList> checked = BackupCheck::verify(folder, work);
            VERIFY_SUCCEEDS(checked);
            QCOMPARE(*checked, QStringList());
        }
    }

    void missingFolderIsNamedAndNothingIsMade()
    {
        Workstation station;
        BackupWork work;
        const QString unplugged = station.disk.filePath(QStringLiteral("U盘"));
        const Result<ExamBackup::Outcome> refused = ExamBackup::make(
            station.sources(), unplugged, QDateTime(QDate(2026, 12, 17), QTime(18, 0)), work);
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(QStringLiteral("备份文件夹不存在")), qPrintable(refused.error()));
        // The missing target is named in the failure and is not created.
        QVERIFY(!QFileInfo::exists(unplugged));
    }

    void cancelledBackupLeavesTheEarlierOnesWhole()
    {
        Workstation station;
        const Result<ExamBackup::Outcome> first = station.backUp();
        VERIFY_SUCCEEDS(first);
        BackupWork work;
        int steps = 0;
        work.progress = [&steps](int) { ++steps; };
        // From the third progress step on the backup is asked to cancel, so it stops part way
        // through copying.
        work.cancelled = [&steps] { return steps >= 3; };
        const Result<ExamBackup::Outcome> cancelled = ExamBackup::make(
            station.sources(), station.disk.path(), QDateTime(QDate(2026, 12, 18), QTime(9, 0)), work);
        QVERIFY(!cancelled);
        // Only the first backup remains: the cancelled one left no partial folder.
        QCOMPARE(QDir(station.disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(first->folder).fileName()});
        BackupWork check;
        const Result<QStringList> whole = BackupCheck::verify(first->folder, check);
        VERIFY_SUCCEEDS(whole);
        QCOMPARE(*whole, QStringList());
    }

    void fullDiskIsNamedAndTheEarlierBackupStaysWhole()
    {
        SmallFileSystem disk(QStringLiteral("1m"));
        // The 1 MB tmpfs can only be mounted as root, so elsewhere the test is skipped rather than
        // failed.
        if (!disk.isMounted())
            QSKIP("mounting a small tmpfs needs root");
        Workstation station;
        BackupWork work;
        const Result<ExamBackup::Outcome> first = ExamBackup::make(
            station.sources(), disk.path(), QDateTime(QDate(2026, 12, 17), QTime(18, 0)), work);
        VERIFY_SUCCEEDS(first);
        // A large new picture that does not fit beside it.
        writeFile(station.image(5), pictureBytes(5, 700));
        writeExamRows(station.exam,
                      {Workstation::row(QStringLiteral("孙八"), 1217006, station.image(5), {})});
        const Result<ExamBackup::Outcome> full = ExamBackup::make(
            station.sources(), disk.path(), QDateTime(QDate(2026, 12, 18), QTime(18, 0)), work);
        QVERIFY(!full);
        QVERIFY2(full.error().contains(QStringLiteral("磁盘已满")), qPrintable(full.error()));
        // The failed backup left nothing beside the first, which still checks clean.
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(first->folder).fileName()});
        const Result<QStringList> whole = BackupCheck::verify(first->folder, work);
        VERIFY_SUCCEEDS(whole);
        QCOMPARE(*whole, QStringList());
    }

    void serverWorkstationBacksUpSettingsAndDictionaryOnly()
    {
        Workstation station;
        BackupWork work;
        ExamBackup::Sources sources = station.sources();
        // An address of a server database instead of a file: the backup then holds neither an exam
        // database nor pictures.
        sources.examDatabase = QStringLiteral("postgresql://bchao1@192.0.2.5:5432/echo");
        const Result<ExamBackup::Outcome> outcome = ExamBackup::make(
            sources, station.disk.path(), QDateTime(QDate(2026, 12, 17), QTime(18, 0)), work);
        VERIFY_SUCCEEDS(outcome);
        QCOMPARE(outcome->pictures, 0);
        const Result<BackupManifest> manifest = BackupManifest::read(outcome->folder);
        VERIFY_SUCCEEDS(manifest);
        QVERIFY(manifest->serverDatabase);
        QCOMPARE(manifest->files.size(), 2);
        QVERIFY(manifest->find(BackupEntry::Kind::Dictionary));
        QVERIFY(manifest->find(BackupEntry::Kind::Settings));

        QTemporaryDir parent;
        const Result<BackupRestore::Restored> restored =
            BackupRestore::restore(outcome->folder, parent.filePath(QStringLiteral("new")), work);
        VERIFY_SUCCEEDS(restored);
        // With no exam database in the backup, the restore names neither a database nor an image
        // folder.
        QVERIFY(restored->examDatabase.isEmpty());
        QVERIFY(restored->imageFolder.isEmpty());
        QCOMPARE(phrasesOf(restored->dictionary), phrasesOf(station.dictionary));
    }

    void backupWhileSavesRun()
    {
        Workstation station;
        const int saves = 40;
        QProcess saving;
        // A second process saves rows into the same exam database while backups run here.
        saving.start(QCoreApplication::applicationDirPath() + QStringLiteral("/echo-test-saving-workstation"),
                     {station.exam, QStringLiteral("1"), QString::number(saves), QStringLiteral("yes"),
                      QString::number(QDateTime::currentMSecsSinceEpoch() + 300)});
        QVERIFY2(saving.waitForStarted(), qPrintable(saving.errorString()));
        const qsizetype rowsBefore = rowsOf(station.exam).size();
        qsizetype lastCount = rowsBefore;
        int backups = 0;
        // One backup after another until the saves are done, and one after that.
        for (bool savesDone = false, last = false; !last;) {
            last = savesDone;
            // The 10 ms wait keeps backups coming while the saves are still going.
            savesDone = savesDone || saving.waitForFinished(10);
            const Result<ExamBackup::Outcome> outcome =
                station.backUp(QDateTime(QDate(2026, 12, 17), QTime(18, 0)).addSecs(backups));
            VERIFY_SUCCEEDS(outcome);
            ++backups;
            const QString copy = outcome->folder + QStringLiteral("/database/echodata.mdb");
            const Result<DatabaseCheck::Report> checked = DatabaseCheck::check(copy);
            VERIFY_SUCCEEDS(checked);
            QCOMPARE(checked->condition, DatabaseCheck::Condition::Sound);
            // Each save is in a copy wholly or not at all: whole rows only, never fewer than before.
            const QList<QVariantList> rows = rowsOf(copy);
            // Row counts never go down between backups and never exceed the saves the process
            // makes.
            QVERIFY(rows.size() >= lastCount && rows.size() <= rowsBefore + saves);
            lastCount = rows.size();
            // Ends the test rather than looping on if the process never finishes.
            QVERIFY(backups < 1000);
        }
        QCOMPARE(saving.exitStatus(), QProcess::NormalExit);
        const QByteArray errors = saving.readAllStandardError();
        QVERIFY2(saving.exitCode() == 0 && errors.isEmpty(), errors.constData());
        // The saving process prints "added" once per save it made.
        QCOMPARE(saving.readAllStandardOutput().count("added"), saves);
        QCOMPARE(rowsOf(station.exam).size(), rowsBefore + saves);
    }

    void reminderDue_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("reminder"); // empty: none due
        // The test runs on 2026-12-17. With no days set the rows expect a reminder at 7 days:
        // 12-11 is 6 days back and not due, 12-10 is 7 and due; days 3 with 12-14 is due, and days
        // 0 never reminds.
        QTest::newRow("6 of 7 days") << "2026-12-11T18:00:00"
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("7 of 7 days") << "2026-12-10T18:00:00"
                                     << ""
                                     << ""
                                     << "上次备份是 2026-12-10，已经 7 天了。";
        QTest::newRow("3 of 3 days") << "2026-12-14T09:00:00"
                                     << ""
                                     << "3"
                                     << "上次备份是 2026-12-14，已经 3 天了。";
        QTest::newRow("never reminds") << "2025-01-01T09:00:00"
                                       << ""
                                       << "0"
                                       << "";
        // With no backup yet the count runs from BackupCountedSince: 12-15 is only 2 days back,
        // 12-01 is 16.
        QTest::newRow("never backed up, new") << ""
                                              << "2026-12-15"
                                              << ""
                                              << "";
        QTest::newRow("never backed up, old") << ""
                                              << "2026-12-01"
                                              << ""
                                              << "本机的检查记录和图片还没有备份过。";
    }

    void reminderDue()
    {
        QFETCH(QString, last);
        QFETCH(QString, since);
        QFETCH(QString, days);
        QFETCH(QString, reminder);
        QTemporaryDir folder;
        // A unit is written so the store is not empty, as in a doctor's settings.
        SettingsStore settings(folder.filePath(QStringLiteral("settings.json")));
        VERIFY_SUCCEEDS(settings.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        // Empty values are not written, so those keys are absent rather than empty.
        for (const auto& [key, value] :
             {std::pair{SettingsKeys::LastBackup, last}, std::pair{SettingsKeys::BackupCountedSince, since},
              std::pair{SettingsKeys::BackupReminderDays, days}})
            if (!value.isEmpty())
                VERIFY_SUCCEEDS(settings.write(key, value));
        const std::optional<QString> due = BackupReminder::due(settings, QDate(2026, 12, 17));
        QCOMPARE(due.has_value(), !reminder.isEmpty());
        // Only the start is compared, so the text may go on past it.
        if (due)
            QVERIFY2(due->startsWith(reminder), qPrintable(*due));
    }

    void reminderCountsFromTheFirstStartOfADoctorsSettings()
    {
        QTemporaryDir folder;
        SettingsStore settings(folder.filePath(QStringLiteral("settings.json")));
        // No doctor's settings yet: nothing is written (the first-run profile looks for an empty store).
        QVERIFY(!BackupReminder::due(settings, QDate(2026, 12, 1)));
        QVERIFY(settings.isEmpty());
        VERIFY_SUCCEEDS(settings.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        // The first call on a store with a doctor's settings records that day as the start of the
        // count.
        QVERIFY(!BackupReminder::due(settings, QDate(2026, 12, 1)));
        QCOMPARE(settings.read(SettingsKeys::BackupCountedSince), QStringLiteral("2026-12-01"));
        // Counting from 12-01, 12-07 is 6 days on and not due while 12-08 is 7 and due.
        QVERIFY(!BackupReminder::due(settings, QDate(2026, 12, 7)));
        QVERIFY(BackupReminder::due(settings, QDate(2026, 12, 8)));
        // Recording a backup makes the same day no longer due and sets the time lastBackupText
        // shows.
        VERIFY_SUCCEEDS(BackupReminder::recordBackup(settings, QDateTime(QDate(2026, 12, 8), QTime(17, 30))));
        QVERIFY(!BackupReminder::due(settings, QDate(2026, 12, 8)));
        QCOMPARE(BackupReminder::lastBackupText(settings), QStringLiteral("2026-12-08 17:30"));
    }
};

QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"
