/*
 * Tests the two helpers of PhraseEditing on plain lists and font metrics, with no widget involved.
 * addOrReplace puts new text into a phrase list given the selected row and the row being edited.
 * scrollExtent derives a horizontal scroll width from the widths of the entries.
 */
#include "settings/PhraseEditing.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

class PhraseEditingTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows trace the rules. An edit index of -1 appends. A valid selection removes the
    // selected entry and inserts at the edit index; for example, selected 0 with edit 2 on three
    // entries leaves two entries and appends at 2. With no selection, the text is only inserted.
    // An index past the end places the text last.
    void addOrReplace_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("editIndex");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        QTest::newRow("nothing edited appends")
            << abc << 0 << -1 << QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs, u"新"_qs};
        QTest::newRow("edited entry replaced in place")
            << abc << 1 << 1 << QStringList{u"甲"_qs, u"新"_qs, u"丙"_qs};
        QTest::newRow("last entry replaced") << abc << 2 << 2 << QStringList{u"甲"_qs, u"乙"_qs, u"新"_qs};
        // The selection moved after 编辑: the selected entry goes, the text lands at the edit position.
        QTest::newRow("other entry selected") << abc << 0 << 2 << QStringList{u"乙"_qs, u"丙"_qs, u"新"_qs};
        QTest::newRow("nothing selected inserts")
            << abc << -1 << 1 << QStringList{u"甲"_qs, u"新"_qs, u"乙"_qs, u"丙"_qs};
        QTest::newRow("edit position beyond the list")
            << QStringList{u"甲"_qs} << 0 << 5 << QStringList{u"新"_qs};
        QTest::newRow("empty list") << QStringList{} << -1 << -1 << QStringList{u"新"_qs};
    }
    void addOrReplace()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(int, editIndex);
        QFETCH(QStringList, expected);
        PhraseEditing::addOrReplace(entries, selected, editIndex, QStringLiteral("新"));
        QCOMPARE(entries, expected);
    }

    // listWidth is twice the short phrase, so that phrase yields 0. The 40- and 60-character
    // strings of one repeated character both exceed the threshold. The expected values truncate
    // 1.05 times a width to int.
    void scrollExtentFollowsTheLastWideEntry()
    {
        const QFontMetrics metrics(QFont(QStringLiteral("宋体"), 12));
        const QString shortText = QStringLiteral("肝脏大小正常");
        const QString wide = QString(40, QChar(0x6C34));
        const QString wider = QString(60, QChar(0x6C34));
        const int listWidth = metrics.horizontalAdvance(shortText) * 2;
        QCOMPARE(PhraseEditing::scrollExtent({shortText}, metrics, listWidth), 0);
        QCOMPARE(PhraseEditing::scrollExtent({}, metrics, listWidth), 0);
        // The last entry wider than 0.95 of the list decides, even when an earlier one is wider.
        QCOMPARE(PhraseEditing::scrollExtent({wider, shortText, wide}, metrics, listWidth),
                 int(1.05 * metrics.horizontalAdvance(wide)));
        QCOMPARE(PhraseEditing::scrollExtent({wide, wider}, metrics, listWidth),
                 int(1.05 * metrics.horizontalAdvance(wider)));
    }
};

QTEST_MAIN(PhraseEditingTest)
#include "tst_phraseediting.moc"
