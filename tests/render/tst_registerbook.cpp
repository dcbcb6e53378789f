/*
 * Checks a register-book renderer by drawing onto a RecordingSurface, which records each text and
 * line with its position, font, line width and sheet, and compares those items with widths and
 * heights measured on fresh probe surfaces. The single-page tests drive RegisterBook directly.
 * Each calls drawBookHeading before it reads geometry or lays out rows, then calls layoutRow and
 * drawRow per row, and optionally closeBookTable. The multi-page tests write rows into a temporary
 * exam database and run printRegisterBook through RecordedPages, which keeps the pages on one
 * recording and collects the page-start bookmarks. drawRegisterBookPage later uses those bookmarks
 * to redraw a single page, which must match that page of the book.
 */
#include "ExamEngines.h"
#include "ExamFixture.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "render/RecordingSurface.h"
#include "render/RegisterBook.h"
#include "store/ExamDatabase.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The register book drawn on a recording surface: its geometry against the measured
// widths and heights, rows, page breaks, and the page drawn alone as the book draws it.

namespace
{
constexpr double kW = 16838; // A4 landscape in twips
// Both page dimensions are halved together in the half-scale test, so the page keeps its
// proportions there.
constexpr double kH = 11906;

// Compares doubles within a tolerance and, on failure, reports the source text of the actual
// expression with both values; the do/while(false) wrapper lets it stand as one statement after an
// if, and QVERIFY2 returns from the test function, so later checks in that test are skipped.
#define QCOMPARE_NEAR(actual, expected, tolerance)                                                           \
    do {                                                                                                     \
        const double a_ = (actual);                                                                          \
        const double e_ = (expected);                                                                        \
        QVERIFY2(qAbs(a_ - e_) <= (tolerance),                                                               \
                 qPrintable(                                                                                 \
                     QStringLiteral("%1 is %2, expected %3").arg(QLatin1String(#actual)).arg(a_).arg(e_)));  \
    } while (false)

// Expected sizes come from the same kind of surface the book draws on, so the tests hold for any
// font metrics rather than for fixed numbers.
struct Measure {
    double points;
    bool bold = false;

    // A new probe per call keeps font size and weight set for one measurement from leaking into
    // the next.
    double width(const QString& text) const
    {
        RecordingSurface probe(kW, kH);
        probe.setFontSize(points);
        probe.setFontBold(bold);
        return probe.textWidth(text);
    }
    // Line height is taken from one ideograph at this size and weight; row heights and line
    // spacing below are checked as whole multiples of it plus the 50-twip gaps.
    double height() const
    {
        RecordingSurface probe(kW, kH);
        probe.setFontSize(points);
        probe.setFontBold(bold);
        return probe.textHeight(QStringLiteral("检"));
    }
};

// The scale multiplies lengths and font sizes (see the half-scale test), the name becomes the
// start of the title text, and the third option is left empty.
RegisterBookOptions options(float scale)
{
    return {scale, QStringLiteral("人民医院"), std::nullopt};
}

// Every column is filled so each cell draws text; only the exam number varies, which is what
// examNumbersBySheet reads back to tell rows apart. A fee of 12.5 prints as "12.5".
RegisterBookRow sampleRow(int number)
{
    RegisterBookRow row;
    row.visitDate = QDate(2002, 6, 9);
    row.examNo = number;
    row.name = QStringLiteral("张三");
    row.sex = QStringLiteral("男");
    row.birthDate = QDate(1970, 11, 25);
    row.examPart = QStringLiteral("肝、胆");
    row.impression = QStringLiteral("肝胆未见异常。");
    row.fee = 12.5f;
    row.referrer = QStringLiteral("王医生");
    return row;
}

// An impression that wraps to exactly `lines` lines in a column of this book.
QString impressionOfLines(const RegisterBook& book, int lines)
{
    // Grows the text one ideograph at a time, cycling through the five characters, and lays the
    // row out again after each; the first text that wraps to lines + 1 lines, less its last
    // character, is the longest that fills exactly `lines` lines. For lines = 1, characters are
    // added until a second line appears, then the one that started it is dropped.
    static const QString organs = QStringLiteral("肝胆胰脾肾");
    QString text;
    RegisterBookRow row = sampleRow(1);
    for (;;) {
        // The current length picks the next character in turn: lengths 0 to 4 take characters 0 to
        // 4, and length 5 starts again at 0.
        text += organs.at(text.size() % organs.size());
        row.impression = text;
        if (book.layoutRow(row).impression.size() == lines + 1)
            return text.chopped(1);
    }
}

// The book's pages on one recording, each page a sheet of it.
class RecordedPages final : public RegisterBookPages
{
public:
    // Every page shares this one surface; newPage on it starts a new sheet, so each recorded item
    // carries the sheet it was drawn on.
    RecordedPages(double width, double height) : surface(width, height) {}
    DrawingSurface& currentPage() override { return surface; }
    // The book hands a bookmark only when it starts a further page, so starts ends up one entry
    // shorter than the page count, as the tests check.
    void startNewPage(RegisterBookPageStart start) override
    {
        surface.newPage();
        starts.append(start);
    }
    // Stops the book once exactly stopAfter rows are drawn; with the default of -1 no row count
    // matches, so the book runs to the end of the table. The second argument is not used here.
    bool keepGoing(qint64 rowsDrawn, int) override { return rowsDrawn != stopAfter; }

    RecordingSurface surface;
    QList<RegisterBookPageStart> starts;
    qint64 stopAfter = -1;
};

// An exam database of its own; rows are written through the cursor as a save writes them.
struct ExamFile {
    // The folder is declared before path and exam, so it exists when newExamDatabase creates the
    // file in it; members are destroyed in reverse order, so the database is released before the
    // folder is removed.
    QTemporaryDir folder;
    QString path = newExamDatabase(folder, QStringLiteral("exam.mdb"));
    std::unique_ptr<ExamDatabase> exam;

    // exam stays null if the file cannot be opened; each test checks this with QVERIFY(file.exam)
    // before using it.
    ExamFile()
    {
        if (auto opened = ExamDatabase::open(path))
            exam = std::move(*opened);
    }
    // The order of calls is the stored order, which the printed book is expected to follow row for
    // row.
    void add(const RegisterBookRow& row) const
    {
        using namespace ExamColumns;
        writeExamRows(path, {{{ExamDate, row.visitDate},
                              {ExamNo, row.examNo},
                              {Name, row.name},
                              {Sex, row.sex},
                              {BirthDate, row.birthDate},
                              {Part, row.examPart},
                              {Impression, row.impression},
                              {Fee, row.fee},
                              {Referrer, row.referrer}}});
    }
};

// Keeps the recorded drawing order, so index-based checks such as "the title is the first text"
// hold per sheet.
QList<RecordingSurface::Item> onSheet(const RecordingSurface& surface, int sheet, RecordingSurface::Kind kind)
{
    QList<RecordingSurface::Item> found;
    for (const auto& item : surface.items)
        if (item.sheet == sheet && item.kind == kind)
            found.append(item);
    return found;
}

// Exam numbers in the order drawn, per sheet (the number is a text of digits alone).
QList<QStringList> examNumbersBySheet(const RecordingSurface& surface)
{
    // Sheets are numbered from 1, hence item.sheet - 1. Three or more digits alone excludes fees
    // such as "12.5" and date parts with slashes, and skipping bold text keeps headings out.
    QList<QStringList> sheets(surface.sheets);
    static const QRegularExpression digits(QStringLiteral("^\\d{3,}$"));
    for (const auto& item : surface.items)
        if (item.kind == RecordingSurface::Kind::Text && !item.bold && digits.match(item.text).hasMatch())
            sheets[item.sheet - 1].append(item.text);
    return sheets;
}
} // namespace

class RegisterBookTest : public QObject
{
    Q_OBJECT
private slots:
    // Prepares the shared test environment once, before the first test runs.
    void initTestCase() { initTestApplication(); }

    // At scale 1 the title is centred at y 1134, the table runs between 1134-twip margins, and
    // each column edge is built from measured sample widths plus the cell padding.
    void pageGeometryOnLandscapeA4()
    {
        RecordingSurface page(kW, kH);
        RegisterBook book(options(1));
        book.drawBookHeading(page);

        const Measure body{12};
        const Measure bold{12, true};
        const Measure title{24, true};
        // Padding is the width of two digits at 12 pt; the x checks below show half of it on each
        // side of a cell's text.
        const double pad = 2 * body.width(QStringLiteral("2"));
        QCOMPARE_NEAR(book.cellPad(), pad, 1e-9);

        const auto* heading = page.findText(QStringLiteral("人民医院 B 超 登 记 簿"));
        QVERIFY(heading);
        QVERIFY(heading->bold);
        QCOMPARE(heading->fontSize, 24.0);
        QCOMPARE_NEAR(heading->y, 1134, 1e-9);
        QCOMPARE_NEAR(heading->x, kW / 2 - title.width(heading->text) / 2, 1e-9);

        // Worked: table top = title top 1134 + one 24 pt bold line + a 283.5-twip gap.
        const double top = 1134 + title.height() + 283.5;
        QCOMPARE_NEAR(book.tableTop(), top, 1e-9);
        QCOMPARE(book.tableLeft(), 1134.0);
        QCOMPARE(book.tableRight(), kW - 1134);
        // The item drawn right after the title is the top rule, two pixels wide, across the full
        // table width.
        const auto topRule = page.items.at(1);
        QCOMPARE(topRule.kind, RecordingSurface::Kind::Line);
        QCOMPARE(topRule.lineWidth, 2);
        QCOMPARE(QLineF(topRule.x, topRule.y, topRule.x2, topRule.y2), QLineF(1134, top, kW - 1134, top));

        // Columns from the measured widths; column 9 keeps about four ideographs and the padding.
        const double day = body.width(QStringLiteral("12月12日"));
        // Each edge is the previous edge plus the widest sample text for that column plus the
        // padding: a day text for the visit date, nine digits for the exam number, four ideographs
        // for the name, one for sex, then the day text again for the birth date.
        QCOMPARE_NEAR(book.columnEdge(1), 1134 + day + pad, 1e-3);
        QCOMPARE_NEAR(book.columnEdge(2), book.columnEdge(1) + body.width(QStringLiteral("123456789")) + pad,
                      1e-3);
        QCOMPARE_NEAR(book.columnEdge(3), book.columnEdge(2) + body.width(QStringLiteral("甲乙丙丁")) + pad,
                      1e-3);
        QCOMPARE_NEAR(book.columnEdge(4), book.columnEdge(3) + body.width(QStringLiteral("男")) + pad, 1e-3);
        QCOMPARE_NEAR(book.columnEdge(5), book.columnEdge(4) + day + pad, 1e-3);
        // The part and impression columns both get textColumnWidth; the looser tolerance allows
        // for rounding in that shared width.
        QCOMPARE_NEAR(book.columnEdge(6) - book.columnEdge(5), book.textColumnWidth(), 1e-2);
        QCOMPARE_NEAR(book.columnEdge(7) - book.columnEdge(6), book.textColumnWidth(), 1e-2);
        QCOMPARE_NEAR(book.columnEdge(8), book.columnEdge(7) + body.width(QStringLiteral("1000.00")) + pad,
                      1e-2);
        // The referrer column takes what remains up to the right margin, about four ideographs
        // plus padding, within one twip.
        QCOMPARE_NEAR(book.tableRight() - book.columnEdge(8), body.width(QStringLiteral("甲乙丙丁")) + pad,
                      1);

        // The heading band: two-line headings from 50 below the rule, one-line ones on its middle.
        const double h = bold.height();
        // Looks up the first recorded text equal to the argument.
        const auto at = [&](const QString& text) { return page.findText(text); };
        QVERIFY(at(QStringLiteral("就 诊")) && at(QStringLiteral("医\u3000师")));
        QVERIFY(at(QStringLiteral("就 诊"))->bold);
        QCOMPARE_NEAR(at(QStringLiteral("就 诊"))->y, top + 50, 1e-9);
        // The first visit-date heading line is centred over the width of two digits, after the
        // half padding at the column's left edge.
        QCOMPARE_NEAR(at(QStringLiteral("就 诊"))->x, 1134 + pad / 2 + bold.width(QStringLiteral("12")) / 2,
                      1e-9);
        QCOMPARE_NEAR(at(QStringLiteral("医\u3000师"))->y, top + 50 + h + 50, 1e-9);
        QCOMPARE_NEAR(at(QStringLiteral("医\u3000师"))->x,
                      book.columnEdge(8) + pad / 2 + bold.width(QStringLiteral("请")) / 2, 1e-3);
        // One-line headings sit in the middle of that band: top + (150 + 2h − h) / 2 = top + (150
        // + h) / 2.
        QCOMPARE_NEAR(at(QStringLiteral("超 声 号"))->y, top + (150 + h) / 2, 1e-9);
        // This heading starts with a space and begins at the half padding instead of being
        // centred.
        QCOMPARE_NEAR(at(QStringLiteral(" 姓\u3000名"))->x, book.columnEdge(2) + pad / 2, 1e-3);
        // The part and result headings are centred in their columns by their measured bold widths.
        QCOMPARE_NEAR(at(QStringLiteral("检 查 项 目"))->x,
                      book.columnEdge(5) +
                          (book.textColumnWidth() - bold.width(QStringLiteral("检 查 项 目"))) / 2,
                      1e-3);
        QCOMPARE_NEAR(at(QStringLiteral("检 查 结 果"))->x,
                      book.columnEdge(6) +
                          (book.textColumnWidth() - bold.width(QStringLiteral("检 查 结 果"))) / 2,
                      1e-3);
        // One title plus thirteen heading texts; afterwards the surface is back to regular weight
        // and a one-pixel line, so rows start from those settings.
        QCOMPARE(page.texts().size(), 1 + 13);
        QCOMPARE(page.fontBold(), false);
        QCOMPARE(page.drawWidth(), 1);
    }

    void threeLineImpressionRow()
    {
        RecordingSurface page(kW, kH);
        RegisterBook book(options(1));
        book.drawBookHeading(page);
        RegisterBookRow row = sampleRow(1214);
        row.impression = impressionOfLines(book, 3);
        const RegisterBookRowLayout layout = book.layoutRow(row);
        QCOMPARE(layout.impression.size(), 3);
        // A line holds what fits between half the padding on either side; the character
        // that would pass that starts the next line.
        const double room = book.textColumnWidth() - book.cellPad();
        for (int i = 0; i < 2; ++i) {
            const QString& line = layout.impression[i];
            QVERIFY(Measure{12}.width(line) <= room);
            // Lines fill greedily: adding the first character of the following line would overflow
            // the room.
            QVERIFY(Measure{12}.width(line + layout.impression[i + 1].front()) > room);
        }

        // Remembering the count makes page.items.at(before) the first item drawRow draws.
        const qsizetype before = page.items.size();
        book.drawRow(layout);
        const double h = Measure{12}.height();
        const double rowTop = book.rowTop();
        // Three lines with 50 between them: 3h + 100; the table bottom then lies another 50 lower.
        QCOMPARE_NEAR(book.rowBottom() - rowTop, 3 * h + 2 * 50, 1e-9);
        const auto separator = page.items.at(before);
        QCOMPARE(separator.kind, RecordingSurface::Kind::Line);
        QCOMPARE_NEAR(separator.y, rowTop, 1e-9); // the rule is the row's top
        QCOMPARE_NEAR(book.tableBottom(), book.rowBottom() + 50, 1e-9);

        for (int i = 0; i < 3; ++i) {
            const auto* line = page.findText(layout.impression[i]);
            QVERIFY(line);
            QCOMPARE_NEAR(line->x, book.columnEdge(6) + book.cellPad() / 2, 1e-3);
            QVERIFY(line->x + Measure{12}.width(line->text) <=
                    book.columnEdge(7) - book.cellPad() / 2 + 1e-3);
            // Line i sits at rowTop + i × (h + 50), the same step as the row-height check above.
            QCOMPARE_NEAR(line->y, rowTop + i * (h + 50), 1e-9);
        }
        // Dates split after the fifth character of the short form, the second line 50 below.
        QCOMPARE_NEAR(page.findText(QStringLiteral("2002/"))->y, rowTop, 1e-9);
        QCOMPARE_NEAR(page.findText(QStringLiteral("6/9"))->y, rowTop + h + 50, 1e-9);
        // The birth date column begins at edge 4, and its text starts after the half padding.
        QCOMPARE_NEAR(page.findText(QStringLiteral("11/25"))->x, book.columnEdge(4) + book.cellPad() / 2,
                      1e-3);

        // The single cells sit on the row's middle line.
        const double middle = rowTop + (3 * h + 100 - h) / 2;
        // Each pair holds a cell's text and the index of its column's left edge.
        const std::pair<QString, int> cells[] = {{QStringLiteral("张三"), 2},
                                                 {QStringLiteral("男"), 3},
                                                 {QStringLiteral("1214"), 1},
                                                 {QStringLiteral("12.5"), 7},
                                                 {QStringLiteral("王医生"), 8}};
        for (const auto& [text, leftEdge] : cells) {
            const auto* cell = page.findText(text);
            QVERIFY2(cell, qPrintable(text));
            QCOMPARE_NEAR(cell->y, middle, 1e-9);
            QCOMPARE_NEAR(cell->x, book.columnEdge(leftEdge) + book.cellPad() / 2, 1e-3);
        }

        // The next row's rule lies 50 below the last impression line.
        const qsizetype next = page.items.size();
        book.drawRow(book.layoutRow(sampleRow(1215)));
        // rowTop + 2(h + 50) + h + 50 is the previous row's bottom plus 50, the tableBottom
        // checked earlier.
        QCOMPARE_NEAR(page.items.at(next).y, rowTop + 2 * (h + 50) + h + 50, 1e-9);
    }

    // Impression and fee are given as QVariants because stored values may be null, and layoutRow
    // takes them as stored.
    void cellsFromStoredValues_data()
    {
        QTest::addColumn<QVariant>("impression");
        QTest::addColumn<QVariant>("fee");
        QTest::addColumn<QStringList>("impressionLines");
        QTest::addColumn<QString>("feeText");
        // CR, LF and CRLF breaks are removed outright, not turned into spaces, so the text runs on
        // in one line.
        QTest::newRow("line breaks dropped")
            << QVariant(QStringLiteral("1.肝正常。\r\n2.胆\n正常。")) << QVariant(120.0f)
            << QStringList{QStringLiteral("1.肝正常。2.胆正常。")} << QStringLiteral("120");
        // Fees drop trailing zeros and, below one, the leading zero: 0.5 prints as ".5" and 120.0
        // as "120".
        QTest::newRow("fee below one") << QVariant(QStringLiteral("正常")) << QVariant(0.5f)
                                       << QStringList{QStringLiteral("正常")} << QStringLiteral(".5");
        // A single-precision 12.3 prints as "12.3", without the extra digits of its float value;
        // an empty impression gives no lines.
        QTest::newRow("single precision fee")
            << QVariant(QString()) << QVariant(12.3f) << QStringList{} << QStringLiteral("12.3");
        // A null impression gives no lines and a null fee gives no fee text at all.
        QTest::newRow("no fee") << QVariant() << QVariant() << QStringList{} << QString();
    }
    void cellsFromStoredValues()
    {
        QFETCH(QVariant, impression);
        QFETCH(QVariant, fee);
        QFETCH(QStringList, impressionLines);
        QFETCH(QString, feeText);
        RecordingSurface page(kW, kH);
        RegisterBook book(options(1));
        book.drawBookHeading(page);
        RegisterBookRow row = sampleRow(1);
        row.impression = impression;
        row.fee = fee;
        const RegisterBookRowLayout layout = book.layoutRow(row);
        QCOMPARE(layout.impression, impressionLines);
        QCOMPARE(layout.fee.value_or(QString()), feeText);
        // A fee text exists exactly when the stored fee is non-null.
        QCOMPARE(layout.fee.has_value(), !fee.isNull());
    }

    // Closing punctuation stays with the character before it; it may hang into the cell's
    // padding but never touches the rule: when it would, that character goes to the next
    // line with it. Lines that end ever closer to the rule are followed by the marks.
    void closingPunctuationKeepsClearOfTheRule_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("mayStartALine"); // a run longer than a line has to
        QTest::newRow("full stop") << QStringLiteral("。") << false;
        QTest::newRow("percent, bracket and full stop") << QStringLiteral("%）。") << false;
        QTest::newRow("comma") << QStringLiteral("，") << false;
        QTest::newRow("half-width bracket") << QStringLiteral(")") << false;
        // Forty full stops are longer than a line, so some line has to begin with one; only this
        // case allows that.
        QTest::newRow("a run of full stops") << QString(40, u'。') << true;
    }
    void closingPunctuationKeepsClearOfTheRule()
    {
        QFETCH(QString, closing);
        QFETCH(bool, mayStartALine);
        RecordingSurface page(kW, kH);
        RegisterBook book(options(1));
        book.drawBookHeading(page);
        // full is the longest text that fills exactly one line, so the mark lands near the line's
        // end.
        const QString full = impressionOfLines(book, 1);
        const double left = book.columnEdge(6) + book.cellPad() / 2;
        const double rule = book.columnEdge(7);
        const Measure body{12};
        bool hung = false;
        bool carried = false;
        // Dropping 0 to 2 ideographs and adding 0 to 6 hyphens moves the mark across the line end
        // in small steps, so some cases leave it hanging in the padding and others would make it
        // touch the rule.
        for (int ideographs = 2; ideographs >= 0; --ideographs) {
            for (int hyphens = 0; hyphens <= 6; ++hyphens) {
                const QString text =
                    full.chopped(ideographs) + QString(hyphens, u'-') + closing + QStringLiteral("肝脏");
                RegisterBookRow row = sampleRow(1);
                row.impression = text;
                RecordingSurface sheet(kW, kH); // a row of its own, on a page of its own
                RegisterBook ofOneRow(options(1));
                ofOneRow.drawBookHeading(sheet);
                ofOneRow.drawRow(ofOneRow.layoutRow(row));
                QStringList lines;
                // The lines of the impression are the texts starting at the impression column's
                // left padding.
                for (const auto& item : sheet.items)
                    if (item.kind == RecordingSurface::Kind::Text && qAbs(item.x - left) < 1e-6)
                        lines.append(item.text);
                // Joining the lines gives back the text, so wrapping neither loses nor adds
                // characters.
                QCOMPARE(lines.join(QString()), text);
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    // Strictly left of the column's right edge: a hanging mark may use the padding
                    // but not reach the rule.
                    QVERIFY2(left + body.width(lines[i]) < rule, qPrintable(lines[i]));
                    if (!mayStartALine)
                        QVERIFY2(!lines[i].startsWith(closing.front()), qPrintable(lines[i]));
                    // A line wider than the room exists only when a mark hangs into the padding.
                    hung = hung || body.width(lines[i]) > book.textColumnWidth() - book.cellPad();
                    // A later line whose second character is the mark shows that the character
                    // before it moved down with it.
                    carried = carried || (i > 0 && lines[i].mid(1).startsWith(closing.front()));
                }
            }
        }
        QVERIFY2(hung, "a mark that keeps clear of the rule stays at the end of its line");
        QVERIFY2(carried, "the character before a mark that would touch the rule goes with it");
    }

    // A number keeps its unit ("1.2cm" is not split after "1.", "2.1×1.8cm" stays whole),
    // wherever the line fills.
    void numbersKeepTheirUnits_data()
    {
        QTest::addColumn<QString>("unbroken");
        QTest::newRow("decimal with unit") << QStringLiteral("1.2cm");
        QTest::newRow("two sizes") << QStringLiteral("2.1×1.8cm");
    }
    // The same sweep as the punctuation test, 0 to 3 ideographs dropped and 0 to 4 hyphens added,
    // moves the line end through the run; the run must appear whole in some line in every case.
    void numbersKeepTheirUnits()
    {
        QFETCH(QString, unbroken);
        RecordingSurface page(kW, kH);
        RegisterBook book(options(1));
        book.drawBookHeading(page);
        const QString full = impressionOfLines(book, 1);
        RegisterBookRow row = sampleRow(1);
        bool moved = false;
        for (int ideographs = 3; ideographs >= 0; --ideographs) {
            for (int hyphens = 0; hyphens <= 4; ++hyphens) {
                row.impression =
                    full.chopped(ideographs) + QString(hyphens, u'-') + unbroken + QStringLiteral("。");
                const QStringList lines = book.layoutRow(row).impression;
                // The layout must keep every character; the impression is read back through the
                // QVariant's string value.
                QCOMPARE(lines.join(QString()), row.impression.toString());
                QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                     [&](const QString& line) { return line.contains(unbroken); }),
                         qPrintable(lines.join(u'|')));
                // moved records a case where the break fell inside the run and the whole run
                // started the second line.
                moved = moved || (lines.size() > 1 && lines[1].startsWith(unbroken));
            }
        }
        QVERIFY2(moved, "the line filled inside the run at least once");
    }

    // Null name, birth date and fee draw nothing, not even an empty text.
    void nullCellsStayEmpty()
    {
        RecordingSurface page(kW, kH);
        RegisterBook book(options(1));
        book.drawBookHeading(page);
        // Counts the heading texts so only the row's texts are compared.
        const qsizetype heading = page.texts().size();
        RegisterBookRow row = sampleRow(1214);
        row.name = QVariant();
        row.birthDate = QVariant();
        row.fee = QVariant();
        book.drawRow(book.layoutRow(row));
        QStringList drawn;
        for (const auto& item : page.texts().mid(heading))
            drawn.append(item.text);
        // The split and wrapped cells are drawn first, then the one-line cells.
        QCOMPARE(drawn, (QStringList{QStringLiteral("2002/"), QStringLiteral("6/9"), QStringLiteral("肝、胆"),
                                     QStringLiteral("肝胆未见异常。"), QStringLiteral("男"),
                                     QStringLiteral("1214"), QStringLiteral("王医生")}));

        // A row of single cells alone is one line tall, its texts below its rule.
        RegisterBookRow nameOnly;
        // A default row with only a name has no multi-line cell, so its height is one line and its
        // middle is its top.
        nameOnly.name = QStringLiteral("李四");
        book.drawRow(book.layoutRow(nameOnly));
        QCOMPARE_NEAR(book.rowBottom() - book.rowTop(), Measure{12}.height(), 1e-9);
        QCOMPARE_NEAR(page.findText(QStringLiteral("李四"))->y, book.rowTop(), 1e-9);
    }

    // The same content drawn at scale 1 on a full page and at 0.5 on a half-size page must give
    // the same items, with lengths and font sizes halved.
    void halfScaleHalvesEveryLengthAndSize()
    {
        RecordingSurface full(kW, kH);
        RecordingSurface half(kW / 2, kH / 2);
        // Both books draw the title, the heading, a long impression row and a short row, then
        // close the table.
        for (auto [surface, scale] : {std::pair{&full, 1.0f}, std::pair{&half, 0.5f}}) {
            RegisterBook book(options(scale));
            book.drawBookHeading(*surface);
            RegisterBookRow row = sampleRow(1214);
            row.impression =
                QStringLiteral("肝脏形态大小正常，包膜光整，实质回声均匀细密，肝内管道结构清晰，门静脉内径"
                               "正常。胆囊大小正常，壁光滑，腔内未见异常回声。");
            book.drawRow(book.layoutRow(row));
            book.drawRow(book.layoutRow(sampleRow(1215)));
            book.closeBookTable();
        }
        QCOMPARE(half.items.size(), full.items.size());
        // Widths scale exactly; a font's line height is a whole number of twips at each
        // size, so every text line above an item may shift it by up to one twip.
        const double lineHeight = Measure{12}.height();
        for (qsizetype i = 0; i < full.items.size(); ++i) {
            const auto& a = full.items[i];
            const auto& b = half.items[i];
            QCOMPARE(b.kind, a.kind);
            QCOMPARE(b.text, a.text);
            QCOMPARE(b.fontSize, a.fontSize / 2);
            QCOMPARE(b.bold, a.bold);
            QCOMPARE(b.lineWidth, a.lineWidth); // line widths are device pixels
            QCOMPARE_NEAR(b.x, a.x / 2, 0.5);
            QCOMPARE_NEAR(b.x2, a.x2 / 2, 0.5);
            // The tolerance grows with depth: an item about ten lines down may differ by up to
            // 10.5 twips.
            const double linesAbove = std::max(a.y, a.y2) / lineHeight;
            QCOMPARE_NEAR(b.y, a.y / 2, 0.5 + linesAbove);
            QCOMPARE_NEAR(b.y2, a.y2 / 2, 0.5 + linesAbove);
        }
    }

    // Sixty one-line rows fill at least three landscape pages.
    void pagesBreakRepeatTheHeadingAndCloseTheirFrames()
    {
        ExamFile file;
        QVERIFY(file.exam);
        for (int i = 0; i < 60; ++i)
            file.add(sampleRow(1000 + i));
        RecordedPages pages(kW, kH);
        const auto summary = printRegisterBook(file.exam->records(), pages, options(1));
        VERIFY_SUCCEEDS(summary);
        QCOMPARE(summary->rows, 60);
        QVERIFY(summary->pages >= 3);
        // The recording's sheet count agrees with the page count the book reports.
        QCOMPARE(pages.surface.sheets, summary->pages);
        QVERIFY(!summary->stopped);

        // Every row once, in stored order, across the sheets.
        const QList<QStringList> numbers = examNumbersBySheet(pages.surface);
        QStringList all;
        for (const QStringList& sheet : numbers)
            all += sheet;
        QStringList expected;
        for (int i = 0; i < 60; ++i)
            expected.append(QString::number(1000 + i));
        QCOMPARE(all, expected);

        const double h = Measure{12}.height();
        // The break line lies 1984.5 twips above the page bottom.
        const double threshold = kH - 1984.5;
        for (int sheet = 1; sheet <= pages.surface.sheets; ++sheet) {
            const auto texts = onSheet(pages.surface, sheet, RecordingSurface::Kind::Text);
            // Every sheet repeats the title and the thirteen heading texts before its rows.
            QCOMPARE(texts.first().text, QStringLiteral("人民医院 B 超 登 记 簿"));
            QCOMPARE(texts.at(1).text, QStringLiteral("就 诊"));
            QCOMPARE(texts.at(13).text, QStringLiteral("医\u3000师"));
            // The frame closes on every sheet: the side borders and the foot, two pixels,
            // then the eight column lines, all down to the same foot.
            const auto lines = onSheet(pages.surface, sheet, RecordingSurface::Kind::Line);
            // The last eleven lines of a sheet close its frame, the foot rule at index 2 giving
            // the foot's y.
            const auto closing = lines.mid(lines.size() - 11);
            const double foot = closing.at(2).y;
            for (int i = 0; i < 3; ++i)
                QCOMPARE(closing.at(i).lineWidth, 2);
            QCOMPARE(closing.at(0).x, 1134.0);
            QCOMPARE(closing.at(1).x, kW - 1134);
            for (const auto& line : closing)
                QCOMPARE(std::max(line.y, line.y2), foot);
            // Both side borders and the first and last column lines run from the sheet's top rule,
            // its first line.
            for (qsizetype i : {0, 1, 3, 10})
                QCOMPARE(std::min(closing[i].y, closing[i].y2), lines.first().y); // from the top rule
            // A page ends only after its last row has carried the position past the line
            // 3.5 cm above the foot; every row before that started above it.
            QList<double> rowEnds; // where the position stood after each row: its last text's foot
            double lastFoot = 0;
            // Skips the title and headings; the referrer cell is drawn once per row, and these
            // rows are one line tall, so its foot is the row's foot.
            for (const auto& item : texts.mid(14)) {
                if (item.text == QStringLiteral("王医生")) {
                    rowEnds.append(item.y + h);
                    lastFoot = std::max(lastFoot, item.y + h);
                }
            }
            // One row end per exam number found on the sheet ties the two counts together.
            QCOMPARE(rowEnds.size(), numbers[sheet - 1].size());
            for (qsizetype i = 0; i + 1 < rowEnds.size(); ++i)
                QVERIFY(rowEnds[i] <= threshold);
            if (sheet < pages.surface.sheets)
                QVERIFY(rowEnds.last() > threshold);
            QVERIFY(foot < kH);
        }
        // The bookmark handed to each new page is its first row.
        QCOMPARE(pages.starts.size(), summary->pages - 1);
    }

    // Every seventh row gets a long impression, so rows differ in height and the page breaks
    // depend on the layout.
    void onePageDrawnAloneIsThatPageOfTheBook()
    {
        ExamFile file;
        QVERIFY(file.exam);
        for (int i = 0; i < 50; ++i) {
            RegisterBookRow row = sampleRow(2000 + i);
            if (i % 7 == 3)
                row.impression =
                    QStringLiteral("肝内可见多个低回声结节，边界清，形态规则，较大者约2.1×1.8cm，"
                                   "内部回声欠均匀，周边可见血流信号。");
            file.add(row);
        }
        RecordedPages pages(kW, kH);
        VERIFY_SUCCEEDS(printRegisterBook(file.exam->records(), pages, options(1)));
        QVERIFY(pages.surface.sheets >= 3);

        // A cursor on the exam table itself serves both single-page draws.
        auto opened = TableCursor::open(file.exam->database(), ExamColumns::Table);
        VERIFY_SUCCEEDS(opened);
        TableCursor& rows = *opened;
        RecordingSurface second(kW, kH);
        // starts[0] is the bookmark where sheet 2 begins and starts[1] where sheet 3 begins, so
        // together they bound sheet 2; the result is the number of rows drawn.
        const auto drawn = drawRegisterBookPage(second, rows, pages.starts[0], pages.starts[1], options(1));
        VERIFY_SUCCEEDS(drawn);
        const QList<QStringList> numbers = examNumbersBySheet(pages.surface);
        QCOMPARE(*drawn, numbers[1].size());
        QList<RecordingSurface::Item> expected;
        // Copies sheet 2's items renumbered as sheet 1, so order and positions can be compared
        // item by item with the single page.
        for (auto item : pages.surface.items)
            if (item.sheet == 2) {
                item.sheet = 1;
                expected.append(item);
            }
        QCOMPARE(second.items.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(second.items[i].text, expected[i].text);
            QCOMPARE(QPointF(second.items[i].x, second.items[i].y), QPointF(expected[i].x, expected[i].y));
            QCOMPARE(QPointF(second.items[i].x2, second.items[i].y2),
                     QPointF(expected[i].x2, expected[i].y2));
        }
        // The last page has no next one: it runs to the end of the table.
        RecordingSurface last(kW, kH);
        // An empty end bookmark draws from the start up to the end of the table.
        QCOMPARE(*drawRegisterBookPage(last, rows, pages.starts.last(), {}, options(1)),
                 numbers.last().size());
    }

    // A row whose top is still above the break line but whose height would pass the page bottom
    // must move whole to the next page.
    void aTallRowNearTheFootStartsTheNextPage()
    {
        ExamFile file;
        QVERIFY(file.exam);
        RecordingSurface probe(kW, kH);
        RegisterBook measure(options(1));
        measure.drawBookHeading(probe);
        RegisterBookRow tall = sampleRow(9999);
        // A twelve-line impression makes the row far taller than an ordinary row.
        tall.impression = impressionOfLines(measure, 12);
        // As many rows as leave the position above the break line: the tall row still
        // passes that test but cannot fit below them.
        int count = 0;
        // Counts the rows that leave the position at or above the break line; the row that first
        // passes it is not counted.
        for (;;) {
            measure.drawRow(measure.layoutRow(sampleRow(1000 + count)));
            if (probe.currentY() > kH - 1984.5)
                break;
            ++count;
        }
        // The test holds only if the tall row, started where the counted rows end, would run past
        // the page bottom.
        QVERIFY(probe.currentY() + measure.layoutRow(tall).height > kH);
        for (int i = 0; i < count; ++i)
            file.add(sampleRow(1000 + i));
        file.add(tall);
        RecordedPages pages(kW, kH);
        VERIFY_SUCCEEDS(printRegisterBook(file.exam->records(), pages, options(1)));
        QCOMPARE(pages.surface.sheets, 2);
        const QList<QStringList> numbers = examNumbersBySheet(pages.surface);
        QCOMPARE(numbers[0].size(), count);
        QCOMPARE(numbers[1], QStringList{QStringLiteral("9999")});
        // Nothing on any sheet passes the page bottom.
        for (const auto& item : pages.surface.items)
            QVERIFY(std::max(item.y, item.y2) < kH);
    }

    // A row taller than a page fills the next page(s) after the rows before it, each
    // page's frame closed under the part it holds, and nothing of its text is lost; the
    // pages drawn alone are the book's pages.
    void aRowTallerThanAPageGoesOnOverTheNextPages()
    {
        ExamFile file;
        QVERIFY(file.exam);
        QString impression;
        // Forty numbered findings separated by CRLF make one impression many pages tall.
        for (int item = 1; item <= 40; ++item)
            impression += QStringLiteral("%1.肝内可见多个低回声结节，边界清，形态规则，较大者约2.1×1.8cm，"
                                         "内部回声欠均匀，周边可见血流信号。\r\n")
                              .arg(item);
        RegisterBookRow tall = sampleRow(1001);
        tall.impression = impression;
        file.add(sampleRow(1000));
        file.add(tall);
        file.add(sampleRow(1002));
        RecordedPages pages(kW, kH);
        const auto summary = printRegisterBook(file.exam->records(), pages, options(1));
        VERIFY_SUCCEEDS(summary);
        QCOMPARE(summary->rows, 3);
        // A page for the first row, at least two for the tall row, and the third row after it.
        QVERIFY(summary->pages >= 4);
        QCOMPARE(examNumbersBySheet(pages.surface).first(), QStringList{QStringLiteral("1000")});
        QCOMPARE(examNumbersBySheet(pages.surface).at(1), QStringList{QStringLiteral("1001")});
        QCOMPARE(examNumbersBySheet(pages.surface).last(), QStringList{QStringLiteral("1002")});

        // A probe book gives the impression column's left x for collecting wrapped lines across
        // sheets.
        RecordingSurface probe(kW, kH);
        RegisterBook measure(options(1));
        measure.drawBookHeading(probe);
        const double impressionLeft = measure.columnEdge(6) + measure.cellPad() / 2;
        const double h = Measure{12}.height();
        QString drawn;
        for (int sheet = 1; sheet <= pages.surface.sheets; ++sheet) {
            const auto texts = onSheet(pages.surface, sheet, RecordingSurface::Kind::Text);
            QCOMPARE(texts.first().text, QStringLiteral("人民医院 B 超 登 记 簿"));
            const auto lines = onSheet(pages.surface, sheet, RecordingSurface::Kind::Line);
            // The foot rule is the ninth line from the end, followed by the eight column lines.
            const double foot = lines.at(lines.size() - 9).y;
            QVERIFY(foot < kH);
            for (const auto& text : texts) {
                QVERIFY2(text.y + h < foot, qPrintable(text.text));
                // Non-bold texts at the impression column's x are impression lines; joined across
                // sheets they must equal the three impressions with their breaks removed.
                if (!text.bold && qAbs(text.x - impressionLeft) < 1e-6)
                    drawn += text.text;
            }
        }
        QString expected = QStringLiteral("肝胆未见异常。") + impression + QStringLiteral("肝胆未见异常。");
        expected.remove(u'\r');
        expected.remove(u'\n');
        QCOMPARE(drawn, expected);

        auto opened = TableCursor::open(file.exam->database(), ExamColumns::Table);
        VERIFY_SUCCEEDS(opened);
        QCOMPARE(pages.starts.size(), summary->pages - 1);
        for (int sheet = 2; sheet <= pages.surface.sheets; ++sheet) {
            RecordingSurface alone(kW, kH);
            // Sheet s begins at starts[s − 2] and ends where sheet s + 1 begins; the last sheet
            // gets an empty end and runs to the end of the table.
            const RegisterBookPageStart next =
                sheet < pages.surface.sheets ? pages.starts[sheet - 1] : RegisterBookPageStart{};
            VERIFY_SUCCEEDS(drawRegisterBookPage(alone, *opened, pages.starts[sheet - 2], next, options(1)));
            QList<RecordingSurface::Item> expectedItems;
            for (auto item : pages.surface.items)
                if (item.sheet == sheet)
                    expectedItems.append(item);
            QCOMPARE(alone.items.size(), expectedItems.size());
            for (qsizetype i = 0; i < expectedItems.size(); ++i) {
                QCOMPARE(alone.items[i].text, expectedItems[i].text);
                QCOMPARE(QPointF(alone.items[i].x, alone.items[i].y),
                         QPointF(expectedItems[i].x, expectedItems[i].y));
            }
        }
    }

    // With no rows there is one page with the title, the heading and a frame closed just under the
    // heading band.
    void anEmptyTableGetsTitleHeadingAndAClosedFrame()
    {
        ExamFile file;
        QVERIFY(file.exam);
        RecordedPages pages(kW, kH);
        const auto summary = printRegisterBook(file.exam->records(), pages, options(1));
        VERIFY_SUCCEEDS(summary);
        QCOMPARE(summary->pages, 1);
        QCOMPARE(summary->rows, 0);
        QCOMPARE(pages.surface.texts().size(), 14);
        const auto& lines = pages.surface.items;
        // The first line drawn is the top rule.
        const auto& top = *std::find_if(lines.begin(), lines.end(), [](const auto& item) {
            return item.kind == RecordingSurface::Kind::Line;
        });
        const auto* doctor = pages.surface.findText(QStringLiteral("医\u3000师"));
        // The band ends 50 below the second line of the two-line headings, which is where the foot
        // rule lies.
        const double foot = doctor->y + Measure{12, true}.height() + 50;
        const auto& bottom = lines.at(lines.size() - 9);
        QCOMPARE(bottom.lineWidth, 2);
        QCOMPARE(QLineF(bottom.x, bottom.y, bottom.x2, bottom.y2), QLineF(1134, foot, kW - 1134, foot));
        // The last line is a column line running from the top rule down to the foot.
        QCOMPARE(lines.last().y, top.y);
        QCOMPARE(lines.last().y2, foot);
    }

    // With stopAfter at 30, keepGoing turns false after the thirtieth row, so the book stops with
    // row 3029 and still closes its frame.
    void stoppingEndsAfterTheRowAndClosesTheFrame()
    {
        ExamFile file;
        QVERIFY(file.exam);
        for (int i = 0; i < 40; ++i)
            file.add(sampleRow(3000 + i));
        RecordedPages pages(kW, kH);
        pages.stopAfter = 30;
        const auto summary = printRegisterBook(file.exam->records(), pages, options(1));
        VERIFY_SUCCEEDS(summary);
        QVERIFY(summary->stopped);
        QCOMPARE(summary->rows, 30);
        const QList<QStringList> numbers = examNumbersBySheet(pages.surface);
        QCOMPARE(numbers.last().last(), QStringLiteral("3029"));
        QCOMPARE(pages.surface.items.last().kind, RecordingSurface::Kind::Line); // the frame was closed
    }

    // Closing the database makes reading the records fail; the error text must carry the
    // database's message, and the frame already drawn is still closed.
    void aFailedReadEndsTheBookWithTheReason()
    {
        ExamFile file;
        QVERIFY(file.exam);
        file.add(sampleRow(1));
        file.exam->database().close();
        RecordedPages pages(kW, kH);
        const auto summary = printRegisterBook(file.exam->records(), pages, options(1));
        QVERIFY(!summary);
        QCOMPARE(summary.error(), QStringLiteral("数据库已经关闭。"));
        QCOMPARE(pages.surface.items.last().kind, RecordingSurface::Kind::Line);
    }
};

// The application object is created before the test and the whole suite is run through
// runOnBothEngines.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterBookTest test;
    return runOnBothEngines(argc, argv, test);
}
#include "tst_registerbook.moc"
