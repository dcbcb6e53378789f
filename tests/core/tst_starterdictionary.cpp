/*
 * Checks the phrase dictionary. The file shipped with the build must hold at least 15 parts, each
 * with non-blank phrases of all four kinds ending in PhraseSeparator. importPhraseDictionary must
 * turn a tab-separated text into such a file, merging lines of the same part in order, or else
 * fail with the line number and write nothing.
 */
#include "ResultChecks.h"
#include "shared/DataFiles.h"
#include "store/PhraseDictionary.h"
#include "store/PhraseList.h"
#include "store/StarterDictionary.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class StarterDictionaryTest : public QObject
{
    Q_OBJECT

private slots:
    // The dictionary the build ships: every common part with phrases of all four kinds.
    void shippedDictionaryIsComplete()
    {
        auto dictionary = PhraseDictionary::open(dataFilePath(QStringLiteral("Systemdoc.mdb")));
        VERIFY_SUCCEEDS(dictionary);
        // value_or gives an empty list when rows() fails, so the size check below fails.
        const QList<PartRow> rows = (*dictionary)->rows().value_or(QList<PartRow>());
        QVERIFY(rows.size() >= 15);
        QStringList names;
        for (const PartRow& row : rows) {
            names.append(row.nameText());
            for (int kind = 0; kind < 4; ++kind) {
                const QString stored = row.phraseValue(PhraseKind(kind)).toString();
                QVERIFY2(stored.endsWith(PhraseSeparator), qPrintable(row.nameText()));
                const QStringList phrases = parsePhrases(stored);
                QVERIFY(!phrases.isEmpty());
                // loadPhraseList and parsePhrases must agree on every stored string.
                QCOMPARE(loadPhraseList(stored), phrases);
                for (const QString& phrase : phrases)
                    QVERIFY(!phrase.trimmed().isEmpty());
            }
        }
        for (const char* part : {"肝", "胆囊", "胰腺", "脾", "双肾", "输尿管", "膀胱", "前列腺", "子宫",
                                 "双侧附件", "甲状腺", "乳腺", "颈部淋巴结", "早孕", "腹主动脉"})
            QVERIFY2(names.contains(QString::fromUtf8(part)), part);
        // 肝 must be the first row.
        QCOMPARE(names.first(), QString::fromUtf8("肝"));
    }

    void importKeepsOrderAndRefusesBadLines()
    {
        QTemporaryDir dir;
        // Writes text into a file in dir and returns its path; the result of open is not checked.
        const auto write = [&dir](const QString& name, const char* text) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(text);
            return file.fileName();
        };
        // The comment line, the header line and the blank line are no part rows, and the last line
        // ends in CRLF.
        const QString good =
            write(QStringLiteral("good.tsv"),
                  "# comment\n部位\t类别\t用语\n\n脾\t正常用语\t脾脏大小正常。\n肝\t提示用语\t脂肪肝\n"
                  "脾\t正常用语\t未见占位。\r\n");
        const QString out = dir.filePath(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(importPhraseDictionary(good, out));
        auto dictionary = PhraseDictionary::open(out);
        VERIFY_SUCCEEDS(dictionary);
        const QList<PartRow> rows = (*dictionary)->rows().value_or(QList<PartRow>());
        // The two 脾 lines become one row, listed before 肝 because 脾 appears first.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).nameText(), QString::fromUtf8("脾"));
        QCOMPARE(rows.at(0).phraseValue(PhraseKind::Normal).toString(),
                 QString::fromUtf8("脾脏大小正常。◣未见占位。◣"));
        // A kind with no line for that part stays null.
        QVERIFY(rows.at(0).phraseValue(PhraseKind::Impression).isNull());
        QCOMPARE(rows.at(1).phraseValue(PhraseKind::Impression).toString(), QString::fromUtf8("脂肪肝◣"));

        const QString bad = write(QStringLiteral("bad.tsv"), "肝\t提示用语\t脂肪肝\n肝\t其他用语\t x\n");
        const QString badOut = dir.filePath(QStringLiteral("bad.mdb"));
        const Result<> refused = importPhraseDictionary(bad, badOut);
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(QString::fromUtf8("第 2 行")), qPrintable(refused.error()));
        // A refused import leaves no output file behind.
        QVERIFY(!QFile::exists(badOut));
    }
};

QTEST_GUILESS_MAIN(StarterDictionaryTest)
#include "tst_starterdictionary.moc"
