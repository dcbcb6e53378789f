/*
 * Tests how phrase lists are stored as text and read back, and how a PhraseDictionary file keeps
 * its rows. In the stored form each phrase is closed by ◣. The editor reader, parsePhrases, keeps
 * only closed phrases. The dictionary reader, loadPhraseList, also keeps an unclosed tail.
 * encodePhraseList always closes each phrase and stores an empty list as a single blank. The
 * dictionary tests write through one opened PhraseDictionary and then check what a second open of
 * the same path reads.
 */
#include "ResultChecks.h"
#include "store/PhraseDictionary.h"
#include "store/PhraseList.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Turns the UTF-8 literals used below into QString, so the Chinese phrases compare as text.
QString n(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

class PhraseListTest : public QObject
{
    Q_OBJECT

private slots:
    void bothReaders_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("editorReads");
        QTest::addColumn<QStringList>("dictionaryReads");
        // When every phrase is closed, both readers agree.
        QTest::newRow("two closed") << n("甲◣乙◣") << QStringList{n("甲"), n("乙")}
                                    << QStringList{n("甲"), n("乙")};
        // Only the dictionary reader keeps the unclosed 乙 as a phrase.
        QTest::newRow("unclosed tail") << n("甲◣乙") << QStringList{n("甲")} << QStringList{n("甲"), n("乙")};
        // A lone blank is how an empty list is stored: the editor sees no phrases, the dictionary
        // sees one blank entry.
        QTest::newRow("empty list blank")
            << QStringLiteral(" ") << QStringList{} << QStringList{QStringLiteral(" ")};
        QTest::newRow("null") << QString() << QStringList{} << QStringList{};
        // Two bare terminators give two null phrases to both readers, so empty phrases are not
        // dropped.
        QTest::newRow("empty phrases")
            << n("◣◣") << QStringList{QString(), QString()} << QStringList{QString(), QString()};
        QTest::newRow("tail only") << n("肝") << QStringList{} << QStringList{n("肝")};
        // A blank after the last ◣ is an unclosed tail too, kept only by the dictionary reader.
        QTest::newRow("blank then phrase")
            << n("甲◣ ") << QStringList{n("甲")} << QStringList{n("甲"), QStringLiteral(" ")};
    }
    void bothReaders()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, editorReads);
        QFETCH(QStringList, dictionaryReads);
        QCOMPARE(parsePhrases(stored), editorReads);
        QCOMPARE(loadPhraseList(stored), dictionaryReads);
    }

    void encoding()
    {
        QCOMPARE(encodePhraseList({}), QStringLiteral(" "));
        QCOMPARE(encodePhraseList({n("甲"), n("乙")}), n("甲◣乙◣"));
        // One null phrase stores as just the terminator, unlike the empty list's blank.
        QCOMPARE(encodePhraseList({QString()}), n("◣"));
        // What the dictionary editor reads from 甲◣乙 it stores back closed.
        QCOMPARE(encodePhraseList(loadPhraseList(n("甲◣乙"))), n("甲◣乙◣"));
        // Storing an empty list and reading it back shows one blank entry.
        QCOMPARE(loadPhraseList(encodePhraseList({})), QStringList{QStringLiteral(" ")});
    }

    void dictionaryRowsInStoredOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(path));
        // Creating over an existing file must fail rather than replace it.
        QVERIFY(!createPhraseDictionary(path));
        {
            auto opened = PhraseDictionary::open(path);
            VERIFY_SUCCEEDS(opened);
            PhraseDictionary& dictionary = **opened;
            const auto liver = dictionary.addRow(n("肝"));
            const auto gall = dictionary.addRow(n("胆囊"));
            const auto extra = dictionary.addRow(n("肝"));
            QVERIFY(liver && gall && extra);
            // Each added row must succeed and also yield a value that tests true.
            QVERIFY(*liver && *gall && *extra);
            QVERIFY(
                dictionary.savePhraseList(*liver, PhraseKind::Normal, {n("肝脏大小正常"), n("包膜光滑")}));
            QVERIFY(dictionary.setPhrases(*gall, PhraseKind::Impression, n("胆囊结石◣")));
            // Saving an empty list stores its encoding, the single blank checked below.
            QVERIFY(dictionary.savePhraseList(*gall, PhraseKind::Basic, {}));
            QVERIFY(dictionary.setName(*extra, n("脾")));
            QVERIFY(dictionary.deleteRow(*liver));
            const Result<> again = dictionary.deleteRow(*liver);
            // Deleting a row already deleted is an error with a message, not a silent success.
            QVERIFY(!again);
            QVERIFY(!again.error().isEmpty());
            QVERIFY(dictionary.addRow(n("胰腺")));
        }
        auto dictionary = PhraseDictionary::open(path);
        VERIFY_SUCCEEDS(dictionary);
        // If reading the rows fails, value_or gives an empty list and the size check fails instead
        // of dereferencing an error.
        const QList<PartRow> rows = (*dictionary)->rows().value_or(QList<PartRow>());
        // The first 肝 row was deleted, so three rows remain in the order they were added, with the
        // renamed 脾 in its own place.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).nameText(), n("胆囊"));
        QCOMPARE(rows.at(1).nameText(), n("脾"));
        QCOMPARE(rows.at(2).nameText(), n("胰腺"));
        QCOMPARE(rows.at(0).phraseValue(PhraseKind::Impression).toString(), n("胆囊结石◣"));
        QCOMPARE(rows.at(0).phraseValue(PhraseKind::Basic).toString(), QStringLiteral(" "));
        // A kind never set reads back as null, not as a blank.
        QVERIFY(rows.at(0).phraseValue(PhraseKind::Normal).isNull());
        QVERIFY(rows.at(2).phraseValue(PhraseKind::Abnormal).isNull());
    }

    void openRefusesOtherFiles()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("Systemdoc.mdb"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("部位\t基本用语\n");
        file.close();
        const auto notOurs = PhraseDictionary::open(text);
        QVERIFY(!notOurs);
        // A plain text file under the dictionary's name is refused, and the message names that
        // reason.
        QVERIFY2(notOurs.error().contains(n("不是本系统的数据库")), qPrintable(notOurs.error()));

        const QString missing = dir.filePath(QStringLiteral("none/Systemdoc.mdb"));
        const auto none = PhraseDictionary::open(missing);
        QVERIFY(!none);
        QVERIFY(none.error().contains(n("不存在")));
        // Opening a path in a missing folder fails without creating the file.
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_GUILESS_MAIN(PhraseListTest)
#include "tst_phraselist.moc"
