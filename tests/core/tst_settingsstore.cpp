/*
 * Exercises SettingsStore and SettingsBatch against real files in temporary folders, then reopens
 * the file with a fresh SettingsStore to see what actually reached the disk. The tests cover
 * case-blind section and key names, creation order within a section, merging with changes made by
 * another store on the same file, and setting aside unreadable or foreign files before the first
 * write. They also cover the value length limit, failed and full-disk writes, and batches that
 * defer writing until the outermost commit(). The last test covers batches given a snapshot of
 * what a window showed, which write only what differs from it.
 */
#include "ResultChecks.h"
#include "SmallFileSystem.h"
#include "shared/FileReplacement.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Each private slot is one Qt Test case; slots ending in _data supply the rows for the slot of the
// same name without that suffix.
class SettingsStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // A store on a file that does not exist reads as empty everywhere. Removing a key that was
    // never there still reports success and does not create the file.
    void absentValuesReadEmpty()
    {
        QTemporaryDir dir;
        // The temporary folder is empty, so s.json does not exist when the store is constructed.
        SettingsStore store(dir.filePath(QStringLiteral("s.json")));
        QVERIFY(store.isEmpty());
        QCOMPARE(store.read(SettingsKeys::Unit), QString());
        QVERIFY(store.readSection(SettingsKeys::ExaminingDoctors.section).isEmpty());
        QVERIFY(store.removeSetting(QStringLiteral("unit"), QStringLiteral("nothing")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("s.json"))));
    }

    // Section and key names match regardless of case, a later write replaces an earlier one under
    // a differently cased name, and values survive reopening.
    void namesCompareWithoutCaseAndPersist()
    {
        QTemporaryDir dir;
        // The sub folder does not exist yet, so the first write must create it.
        const QString file = dir.filePath(QStringLiteral("sub/s.json"));
        {
            SettingsStore store(file);
            QVERIFY(store.writeSetting(QStringLiteral("capicture"), QStringLiteral("savedir"),
                                       QStringLiteral("/a")));
            // Same section and key as the line above, differently cased, so this replaces "/a"
            // instead of adding a second key; the size check below expects 1.
            QVERIFY(store.writeSetting(QStringLiteral("CAPICTURE"), QStringLiteral("Savedir"),
                                       QStringLiteral("/b")));
            // The leading space in " 20" is part of the value and must come back unchanged.
            QVERIFY(store.write(SettingsKeys::MainTitleSize, QStringLiteral(" 20")));
            QCOMPARE(store.readSection(QStringLiteral("capicture")).size(), 1);
        }
        SettingsStore reopened(file);
        QVERIFY(!reopened.isEmpty());
        QCOMPARE(reopened.readSetting(QStringLiteral("capicture"), QStringLiteral("SAVEDIR")),
                 QStringLiteral("/b"));
        // MainTitleSize was written through the key constant, and here it is read back by plain
        // names, so the constant is stored as section "Fonts", key "mtitle".
        QCOMPARE(reopened.readSetting(QStringLiteral("Fonts"), QStringLiteral("mtitle")),
                 QStringLiteral(" 20"));
        QVERIFY(reopened.removeSetting(QStringLiteral("FONTS"), QStringLiteral("MTITLE")));
        // A fresh store rereads the file, showing that the removal on the line above was written
        // through.
        QCOMPARE(SettingsStore(file).read(SettingsKeys::MainTitleSize), QString());
    }

    // Keys come back in the order they were first written, not sorted. With 12 keys, a text sort
    // would put "name 10" and "name 11" right after "name 1", but here they must sit at positions
    // 10 and 11.
    void sectionKeepsCreationOrder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        SettingsStore store(file);
        for (int i = 0; i < 12; ++i)
            store.writeSetting(QStringLiteral("namesilt"), QStringLiteral("name %1").arg(i),
                               QStringLiteral("医师%1").arg(i));
        // Overwriting keeps the key where it was first created.
        store.writeSetting(QStringLiteral("namesilt"), QStringLiteral("name 1"), QStringLiteral("新"));
        // Read through a new store with an upper-case section name, so both persistence and
        // case-blind lookup are checked.
        const auto entries = SettingsStore(file).readSection(QStringLiteral("NAMESILT"));
        QCOMPARE(entries.size(), 12);
        QCOMPARE(entries.at(9).first, QStringLiteral("name 9"));
        QCOMPARE(entries.at(10).first, QStringLiteral("name 10"));
        QCOMPARE(entries.at(11).second, QStringLiteral("医师11"));
        // "name 1" was overwritten last, yet it stays at index 1.
        QCOMPARE(entries.at(1).second, QStringLiteral("新"));
    }

    // Long lists: most keys removed in one batch (the section closes the gaps they leave),
    // the rest keep their order and case-blind names, a key stored again goes last.
    void removalsKeepTheOrderOfTheRest()
    {
        // All 1000 writes and 900 removals happen inside one batch, so the file is written once,
        // at commit().
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        SettingsStore store(file);
        const QString section = QStringLiteral("namesilt");
        {
            SettingsBatch batch(store);
            for (int i = 0; i < 1000; ++i)
                QVERIFY(store.writeSetting(section, QStringLiteral("Name %1").arg(i),
                                           QStringLiteral("医师%1").arg(i)));
            for (int i = 0; i < 1000; ++i)
                if (i % 10 != 3)
                    QVERIFY(store.removeSetting(section, QStringLiteral("NAME %1").arg(i)));
            // "name 5" was removed above, so writing it again creates it anew and it goes to the
            // end of the section.
            QVERIFY(store.writeSetting(section, QStringLiteral("name 5"), QStringLiteral("又来")));
            // "name 13" survived the removals, so this overwrite keeps it in its old place, second
            // in the list.
            QVERIFY(store.writeSetting(section, QStringLiteral("name 13"), QStringLiteral("改")));
            VERIFY_SUCCEEDS(batch.commit());
        }
        QStringList expected;
        // Rebuilds the expected 100 surviving values in order, then the re-added "name 5" value as
        // the 101st.
        for (int i = 3; i < 1000; i += 10)
            expected << (i == 13 ? QStringLiteral("改") : QStringLiteral("医师%1").arg(i));
        expected << QStringLiteral("又来");
        const auto check = [&](const SettingsStore& reading) {
            QStringList values;
            for (const SettingsStore::Entry& entry : reading.readSection(section))
                values << entry.second;
            QCOMPARE(values, expected);
            QCOMPARE(reading.readSetting(section, QStringLiteral("name 993")), QStringLiteral("医师993"));
            // "name 994" has i % 10 == 4, so it was removed and reads empty.
            QCOMPARE(reading.readSetting(section, QStringLiteral("name 994")), QString());
        };
        // Checked once on the store that made the changes and once on a store reopened from the
        // file, so memory and disk must agree.
        check(store);
        check(SettingsStore(file));
    }

    // Two stores opened on one file before either writes must not lose each other's keys. Each
    // write and read has to take the file's current content into account instead of only the
    // store's own copy.
    void twoCopiesKeepEachOthersKeys()
    {
        // Two copies of the program on one account, each started before the other wrote.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        SettingsStore first(file);
        SettingsStore second(file);
        QVERIFY(first.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        QVERIFY(second.write(SettingsKeys::ExamDatabase, QStringLiteral("/data/exam.mdb")));
        QVERIFY(first.write(SettingsKeys::ImageFolder, QStringLiteral("/data/pictures")));
        // second never wrote ImageFolder, yet it sees the value first wrote after second was
        // constructed.
        QCOMPARE(second.read(SettingsKeys::ImageFolder), QStringLiteral("/data/pictures"));

        // A batch in one copy while the other writes and removes in between.
        {
            SettingsBatch batch(first);
            QVERIFY(first.write(SettingsKeys::MainTitleSize, QStringLiteral(" 20")));
            // These changes by second land on disk while first's batch is still open; the commit
            // below must keep them rather than write over them.
            QVERIFY(second.write(SettingsKeys::SubTitleSize, QStringLiteral(" 14")));
            QVERIFY(second.remove(SettingsKeys::ImageFolder));
            // Inside a batch, the store reads back its own pending value before anything is
            // written.
            QCOMPARE(first.read(SettingsKeys::MainTitleSize), QStringLiteral(" 20"));
            QVERIFY(batch.commit());
        }

        const SettingsStore reopened(file);
        QCOMPARE(reopened.read(SettingsKeys::Unit), QStringLiteral("人民医院"));
        QCOMPARE(reopened.read(SettingsKeys::ExamDatabase), QStringLiteral("/data/exam.mdb"));
        QCOMPARE(reopened.read(SettingsKeys::MainTitleSize), QStringLiteral(" 20"));
        QCOMPARE(reopened.read(SettingsKeys::SubTitleSize), QStringLiteral(" 14"));
        // The removal that second made during first's batch also survives the commit.
        QCOMPARE(reopened.read(SettingsKeys::ImageFolder), QString());
    }

    // A file that does not parse reads as empty. The first write keeps its bytes in a file named
    // s.json.unreadable-* before replacing it.
    void unreadableFileIsKeptBeforeRewrite()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        QFile corrupt(file);
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("{ not json");
        corrupt.close();

        SettingsStore store(file);
        QCOMPARE(store.read(SettingsKeys::Unit), QString());
        QVERIFY(store.write(SettingsKeys::Unit, QStringLiteral("人民医院")));

        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("s.json.unreadable-*")});
        // Exactly one copy is set aside, and the check below expects it to hold the original
        // bytes.
        QCOMPARE(copies.size(), 1);
        QFile kept(dir.filePath(copies.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ not json"));
        QCOMPARE(SettingsStore(file).read(SettingsKeys::Unit), QStringLiteral("人民医院"));
    }

    // What cannot be a settings file of ours reads as empty with a reason and is set aside
    // before the first write: no hang on a FIFO, no endless read of a device, no crash on
    // a value no window can show.
    void foreignFilesAreSetAside_data()
    {
        // kind selects what is placed at the settings path (a FIFO, a symlink to a device, or an
        // ordinary file with content). reason is the text unreadableReason() must return.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QByteArray() << QStringLiteral("不是普通文件");
        QTest::newRow("link to /dev/zero")
            << QStringLiteral("zero") << QByteArray() << QStringLiteral("不是普通文件");
        QTest::newRow("JSON array") << QStringLiteral("file") << QByteArray("[1, 2]")
                                    << QStringLiteral("不是本程序的设置文件");
        QTest::newRow("another program's JSON")
            << QStringLiteral("file") << QByteArray(R"({"application": "other", "sections": []})")
            << QStringLiteral("不是本程序的设置文件");
        QTest::newRow("keys not pairs")
            << QStringLiteral("file")
            << QByteArray(R"({"application": "echo", "sections": [{"name": "unit", "keys": [7]}]})")
            << QStringLiteral("不是本程序的设置文件");
        // The value is 10^7 characters, above SettingsStore::MaxValueLength as
        // tooLongValueIsRefused shows, so even well-formed JSON is refused for its length.
        QTest::newRow("value of 10^7 characters")
            << QStringLiteral("file")
            << QByteArray(R"({"application": "echo", "sections": [{"name": "unit", "keys": [["unit", ")") +
                   QByteArray(10000000, 'a') + QByteArray(R"("]]}]})")
            << QStringLiteral("其中的设置值过长");
    }
    void foreignFilesAreSetAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        // A FIFO is made with mkfifo so that opening it for reading would block if the store
        // treated it as an ordinary file.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        else {
            QFile written(file);
            QVERIFY(written.open(QIODevice::WriteOnly));
            written.write(content);
        }
        SettingsStore store(file);
        QCOMPARE(store.unreadableReason(), reason);
        QCOMPARE(store.read(SettingsKeys::Unit), QString());
        VERIFY_SUCCEEDS(store.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        // After a successful write the store no longer counts as unreadable.
        QVERIFY(!store.isUnreadable());
        const QStringList copies =
            QDir(dir.path()).entryList({QStringLiteral("s.json.unreadable-*")}, QDir::System | QDir::Files);
        QCOMPARE(copies.size(), 1);
        // Only an ordinary file has content to compare; a FIFO or device link has none to check.
        if (kind == QLatin1String("file")) {
            QFile kept(dir.filePath(copies.first()));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content);
        }
        QCOMPARE(SettingsStore(file).read(SettingsKeys::Unit), QStringLiteral("人民医院"));
    }

    // Values over SettingsStore::MaxValueLength are refused with an error that starts with a fixed
    // prefix, and the file keeps the earlier value. A value of exactly MaxValueLength is accepted,
    // which pins the boundary.
    void tooLongValueIsRefused()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("s.json")));
        VERIFY_SUCCEEDS(store.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        const Result<> refused = store.write(SettingsKeys::Unit, QString(10000000, QLatin1Char('a')));
        QVERIFY(!refused);
        QVERIFY2(refused.error().startsWith(QStringLiteral("设置值过长")), qPrintable(refused.error()));
        // Read through a new store on the same path, so the refusal is checked on disk, not just
        // in memory.
        QCOMPARE(SettingsStore(store.filePath()).read(SettingsKeys::Unit), QStringLiteral("人民医院"));
        VERIFY_SUCCEEDS(
            store.write(SettingsKeys::Unit, QString(SettingsStore::MaxValueLength, QLatin1Char('a'))));
    }

    // When the parent folder cannot be created, write() fails with a non-empty error.
    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        // The store's folder is an ordinary file: the write cannot succeed.
        QFile blocker(dir.filePath(QStringLiteral("echo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = dir.filePath(QStringLiteral("echo/s.json"));
        SettingsStore store(file);
        const Result<> written = store.write(SettingsKeys::Unit, QStringLiteral("x"));
        QVERIFY(!written);
        QVERIFY(!written.error().isEmpty());
    }

    // On a disk with no room left, a failed write reports a full disk and leaves the previous file
    // byte for byte, with no part file remaining. The test skips if the small file system cannot
    // be mounted.
    void fullDiskKeepsTheOldFile()
    {
        SmallFileSystem disk(QStringLiteral("64k"));
        if (!disk.isMounted())
            QSKIP("mounting a small tmpfs needs root");
        const QString file = disk.path(QStringLiteral("s.json"));
        SettingsStore store(file);
        QVERIFY(store.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray before = stored.readAll();
        stored.close();
        {
            QFile filler(disk.path(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            // Unbuffered 1 KiB writes continue until one comes up short, which leaves the disk
            // full.
            while (filler.write(block) == block.size()) {
            }
        }

        // The value is chosen to need more space than is left, but it stays under MaxValueLength
        // so the refusal comes from the disk, not the length check.
        const Result<> written = store.write(SettingsKeys::SubTitle, QString(4000, QChar(0x8d85)));
        QVERIFY(!written);
        QVERIFY2(written.error().contains(QStringLiteral("磁盘已满")), qPrintable(written.error()));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), before);
        // Two files: s.json and filler. A third would be the part file of the failed write.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no part file left
    }

    // Inside a batch, writes succeed in memory, are readable at once, and touch the file only at
    // commit(). Nested batches defer to the outermost one, and a write failure shows up only in
    // commit()'s result.
    void batchWritesOnceAndReportsTheFailure()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        SettingsStore store(file);
        SettingsBatch batch(store);
        QVERIFY(store.write(SettingsKeys::Unit, QStringLiteral("医院")));
        QVERIFY(
            store.writeSetting(QStringLiteral("namesilt"), QStringLiteral("name 0"), QStringLiteral("张")));
        // Nothing has been written yet, so the file has not even been created.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(store.read(SettingsKeys::Unit), QStringLiteral("医院"));
        QVERIFY(batch.commit());
        // The section read here is the one the namesilt key went into, so ExaminingDoctors maps to
        // section "namesilt".
        QCOMPARE(SettingsStore(file).readSection(SettingsKeys::ExaminingDoctors.section).size(), 1);

        // Batches nest and the outermost one writes.
        {
            SettingsBatch outer(store);
            {
                SettingsBatch inner(store);
                QVERIFY(store.write(SettingsKeys::SubTitle, QStringLiteral("超声报告")));
                QVERIFY(inner.commit());
            }
            // The inner commit() succeeded but wrote nothing, because the outer batch is still
            // open.
            QCOMPARE(SettingsStore(file).read(SettingsKeys::SubTitle), QString());
            QVERIFY(outer.commit());
        }
        QCOMPARE(SettingsStore(file).read(SettingsKeys::SubTitle), QStringLiteral("超声报告"));

        // Below an ordinary file the store cannot be written: the batch says so at its end.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore blocked(blocker.fileName() + QStringLiteral("/s.json"));
        SettingsBatch blockedBatch(blocked);
        // Inside the batch this write only changes memory, so it succeeds even though the path
        // cannot be created.
        QVERIFY(blocked.write(SettingsKeys::Unit, QStringLiteral("医院")));
        const Result<> committed = blockedBatch.commit();
        QVERIFY(!committed);
        // The error names the path, which contains "blocker".
        QVERIFY(committed.error().contains(QStringLiteral("blocker")));
    }

    // Part files an interrupted write left behind go at start-up and before each write to
    // their folder; the part file another copy is writing at that moment stays.
    void leftPartFilesAreRemoved()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        const auto plantLeftPart = [&dir](const char* name) {
            QFile part(dir.filePath(QLatin1String(name)));
            return part.open(QIODevice::WriteOnly) && part.write("{ half") == 6;
        };
        const auto parts = [&dir] {
            return QDir(dir.path()).entryList({QStringLiteral(".echo-*.part")}, QDir::Files | QDir::Hidden);
        };
        // A leftover part file planted before the store exists.
        QVERIFY(plantLeftPart(".echo-00000000000000a1.part"));
        // A FileReplacement in the same folder holds a live part file that matches the same
        // pattern; the store must leave it alone.
        FileReplacement writing(dir.filePath(QStringLiteral("other.pdf")));
        VERIFY_SUCCEEDS(writing.create());
        const QString live = QFileInfo(writing.partPath()).fileName();

        SettingsStore store(file);
        // Constructing the store removed the planted leftover but kept the live one.
        QCOMPARE(parts(), QStringList{live});
        QVERIFY(plantLeftPart(".echo-00000000000000b2.part"));
        // A second leftover, planted after construction, is removed by the next write to the
        // folder.
        VERIFY_SUCCEEDS(store.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        QCOMPARE(parts(), QStringList{live});
        VERIFY_SUCCEEDS(writing.write("%PDF"));
        VERIFY_SUCCEEDS(writing.commit());
        // Once FileReplacement commits, its part file is gone too, so no part files remain.
        QVERIFY(parts().isEmpty());
    }

    // All or nothing: a batch with a refused value, or one that ends without commit()
    // (also an inner one), writes nothing, and the store reads as the file again.
    void refusedOrAbandonedBatchWritesNothing_data()
    {
        // ending picks how the batch ends: with a refused value, by going out of scope without
        // commit(), or with an inner batch that goes out of scope without commit().
        QTest::addColumn<QString>("ending");
        QTest::newRow("value too long") << QStringLiteral("refused");
        QTest::newRow("no commit") << QStringLiteral("abandoned");
        QTest::newRow("inner batch without commit") << QStringLiteral("inner abandoned");
    }
    void refusedOrAbandonedBatchWritesNothing()
    {
        QFETCH(QString, ending);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        SettingsStore store(file);
        VERIFY_SUCCEEDS(store.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The file's bytes before the batch; they must be identical afterwards.
        const QByteArray before = original.readAll();
        original.close();
        {
            SettingsBatch batch(store);
            QVERIFY(store.write(SettingsKeys::Unit, QStringLiteral("第二人民医院")));
            QVERIFY(store.write(SettingsKeys::MainTitleSize, QStringLiteral("20")));
            if (ending == QLatin1String("refused")) {
                const Result<> refused =
                    store.write(SettingsKeys::SubTitle, QString(SettingsStore::MaxValueLength + 1, u'a'));
                QVERIFY(!refused);
                const Result<> committed = batch.commit();
                QVERIFY(!committed);
                // commit() reports the same error the refused write returned, so the caller sees
                // why nothing was stored.
                QCOMPARE(committed.error(), refused.error());
            } else if (ending == QLatin1String("inner abandoned")) {
                {
                    SettingsBatch inner(store);
                    QVERIFY(store.write(SettingsKeys::SubTitle, QStringLiteral("超声报告")));
                }
                // An abandoned inner batch makes the outer commit() fail too.
                QVERIFY(!batch.commit());
            }
        }
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before);
        // After the batch ends unwritten, the store reads what the file holds, not its discarded
        // pending values.
        QCOMPARE(store.read(SettingsKeys::Unit), QStringLiteral("人民医院"));
        QCOMPARE(store.read(SettingsKeys::MainTitleSize), QString());
        QCOMPARE(store.read(SettingsKeys::SubTitle), QString());
    }

    // A batch begun with what a window showed writes only what differs from it: a copy
    // that changed the unit and a copy that changed the subtitle, both shown the same
    // file, keep both changes.
    void batchWithWhatWasShownWritesOnlyChanges()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.json"));
        SettingsStore first(file);
        VERIFY_SUCCEEDS(first.write(SettingsKeys::Unit, QStringLiteral("人民医院")));
        VERIFY_SUCCEEDS(first.write(SettingsKeys::SubTitle, QStringLiteral("超声检查报告")));
        SettingsStore second(file);
        // Both snapshots are taken while both stores show the same file content.
        const SettingsStore::Snapshot firstShown = first.snapshot();
        const SettingsStore::Snapshot secondShown = second.snapshot();
        const auto storeAll = [](SettingsStore& store, const SettingsStore::Snapshot& shown,
                                 const QString& unit, const QString& subTitle) {
            // Given the shown snapshot, the batch compares each value written against it and keeps
            // only the differences.
            SettingsBatch batch(store, shown);
            (void)store.write(SettingsKeys::Unit, unit);
            (void)store.write(SettingsKeys::SubTitle, subTitle);
            (void)store.write(SettingsKeys::NumberLabel, QString()); // shown missing: left alone
            return batch.commit();
        };
        VERIFY_SUCCEEDS(
            storeAll(first, firstShown, QStringLiteral("第二人民医院"), QStringLiteral("超声检查报告")));
        VERIFY_SUCCEEDS(
            storeAll(second, secondShown, QStringLiteral("人民医院"), QStringLiteral("彩色超声报告")));
        const SettingsStore onDisk(file);
        QCOMPARE(onDisk.read(SettingsKeys::Unit), QStringLiteral("第二人民医院"));
        QCOMPARE(onDisk.read(SettingsKeys::SubTitle), QStringLiteral("彩色超声报告"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(!written.readAll().contains("TXThao"));
    }
};

// Runs the test class without creating a GUI application. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
