/*
 * Draws report pages with drawReportPage onto RecordingSurface objects and compares the recorded
 * texts, rule and pictures with positions worked out in the test. Each test starts from
 * sampleReport and sampleTitles at some scale, changes one field, draws, and finds items by their
 * leading text through textItem or textsBetween. Measure builds a throwaway surface for each
 * measurement, so expected widths and heights come from the surface's own textWidth and textHeight
 * rather than fixed numbers. QCOMPARE_NEAR takes its expected value as variadic arguments, so an
 * expression such as Measure{s * 12, true}.height() keeps its brace commas instead of splitting
 * into extra macro arguments. Data functions supply the scales and edge cases, and the later tests
 * cover sheet breaks, footers and the title settings read by readReportPageTitles.
 */
#include "SampleReport.h"
#include "TestEnvironment.h"
#include "render/RecordingSurface.h"
#include "render/ReportPage.h"
#include "shared/Fonts.h"
#include "shared/ReportRecord.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

// The report page drawn on a recording surface, checked against the layout's formulas
// with widths and heights measured the way every surface measures them.

namespace
{
// One point is 20 twips, so 12 points is 240 twips; kW and kH size every surface here except the
// scaled preview.
constexpr double kW = 11906; // A4 portrait in twips
constexpr double kH = 16838;

// Positions agree to a millionth of a twip.
#define QCOMPARE_NEAR(actual, ...)                                                                           \
    do {                                                                                                     \
        const double a_ = (actual);                                                                          \
        const double e_ = (__VA_ARGS__);                                                                     \
        QVERIFY2(qAbs(a_ - e_) < 1e-6,                                                                       \
                 qPrintable(                                                                                 \
                     QStringLiteral("%1 is %2, expected %3").arg(QLatin1String(#actual)).arg(a_).arg(e_)));  \
    } while (false)

// Measures like the renderer does: a surface with the given font.
struct Measure {
    // Given in points; widths and heights come back in twips, as measuresInTwipsAtAnyResolution
    // checks.
    double points;
    bool bold = false;
    // Defaults to the face the heading test expects; titleFontsAndSizes passes another name when
    // the heading face is overridden.
    QString name = QStringLiteral("宋体");

    // Builds a fresh probe surface on each call, so no font state carries over between
    // measurements.
    double width(const QString& text) const
    {
        RecordingSurface probe(kW, kH);
        probe.setFontName(name);
        probe.setFontSize(points);
        probe.setFontBold(bold);
        return probe.textWidth(text);
    }
    // Measures one fixed ideograph rather than the text being placed, so all lines in a given font
    // share one height; tests add a gap to it to step from line to line.
    double height() const
    {
        RecordingSurface probe(kW, kH);
        probe.setFontName(name);
        probe.setFontSize(points);
        probe.setFontBold(bold);
        return probe.textHeight(QStringLiteral("高"));
    }
};

// Labels shared by the tests; heading swaps in its own number label and keeps kLabels.subTitle.
const ReportPageLabels kLabels = sampleLabels();

// Stops the whole run with qFatal when no item matches, so later comparisons never dereference a
// null pointer.
const RecordingSurface::Item& textItem(const RecordingSurface& d, const QString& text)
{
    const RecordingSurface::Item* item = d.findTextStarting(text);
    if (!item)
        qFatal("text not drawn: %s", qPrintable(text));
    return *item;
}

// The texts drawn between two labels (exclusive), in order.
QList<RecordingSurface::Item> textsBetween(const RecordingSurface& d, const QString& from, const QString& to)
{
    QList<RecordingSurface::Item> found;
    bool inside = false;
    for (const RecordingSurface::Item& item : d.texts()) {
        // The end label is checked before anything is appended, so it is left out, and the start
        // label sets inside only after the append check, so it is left out too. Example: texts A:,
        // x, y, B: with from A: and to B: give x and y; with no B:, everything after A: is
        // returned; with no A:, the list stays empty.
        if (item.text.startsWith(to))
            break;
        if (inside)
            found.append(item);
        if (item.text.startsWith(from))
            inside = true;
    }
    return found;
}

// One test row per scale.
void scales(std::initializer_list<float> values)
{
    // Each value becomes one row, named printer for 1.0 and by its percentage otherwise, so 0.5 is
    // reported as 50%.
    QTest::addColumn<float>("scale");
    for (float value : values)
        QTest::newRow(value == 1.0f ? "printer" : qPrintable(QStringLiteral("%1%").arg(value * 100)))
            << value;
}

// Keeps only the strings, for comparing with QStringList values and joining lines back into
// paragraphs.
QStringList textsOf(const QList<RecordingSurface::Item>& items)
{
    QStringList texts;
    for (const auto& item : items)
        texts.append(item.text);
    return texts;
}
} // namespace

// QtTest runs each private slot as one test; a slot with a matching _data function runs once for
// each row added there.
class ReportPageTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test function, ahead of any surface or font use.
    void initTestCase() { initTestApplication(); }

    void measuresInTwipsAtAnyResolution()
    {
        // A CJK glyph is one em wide: 12 points are 240 twips.
        QCOMPARE_NEAR(Measure{12}.width(QStringLiteral("检查")), 480.0);
        // The line height must cover at least one em, 240 twips at 12 points.
        QVERIFY(Measure{12}.height() >= 240);
        // 62 and 56 spaces are the two line limits that the findings wrap uses later, so the first
        // must measure wider for those tests to mean anything.
        QVERIFY(Measure{12}.width(QString(62, QLatin1Char(' '))) >
                Measure{12}.width(QString(56, QLatin1Char(' '))));
    }

    // Rows cover three scales, plus an empty unit name and an empty number label; each still
    // produces its line.
    void heading_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QString>("hospital");
        QTest::addColumn<QString>("numberLabel");
        QTest::newRow("printer") << 1.0f << QStringLiteral("人民医院") << QStringLiteral("B超号");
        QTest::newRow("75%") << 0.75f << QStringLiteral("人民医院") << QStringLiteral("B超号");
        QTest::newRow("25%") << 0.25f << QStringLiteral("人民医院") << QStringLiteral("B超号");
        QTest::newRow("empty unit name") << 0.75f << QString() << QStringLiteral("B超号");
        QTest::newRow("empty number label") << 0.5f << QStringLiteral("人民医院") << QString();
    }
    void heading()
    {
        QFETCH(float, scale);
        QFETCH(QString, hospital);
        QFETCH(QString, numberLabel);
        const double s = scale;
        // The sample titles for the scale with only the hospital replaced; the labels pass the
        // row's number label next to the shared subtitle.
        ReportPageTitles titles = sampleTitles(scale);
        titles.hospital = hospital;
        RecordingSurface d(kW, kH);
        drawReportPage(d, sampleReport(), titles, {kLabels.subTitle, numberLabel});

        const auto texts = d.texts();
        // Three texts must exist before texts[0] to texts[2] and items[3] are read.
        QVERIFY(texts.size() > 3);
        const Measure headingFont{s * 20, true};
        const Measure titleFont{s * 14, true};
        const Measure bodyFont{s * 12};

        QCOMPARE(texts[0].text, hospital); // an empty heading still takes its line
        // Centred: half the measured heading width left of the page middle, so a 1000-twip heading
        // starts at 5953 - 500 = 5453.
        QCOMPARE_NEAR(texts[0].x, kW / 2 - headingFont.width(hospital) / 2);
        // The heading top is 500 twips scaled, 375 at 75%.
        QCOMPARE_NEAR(texts[0].y, s * 500);
        QCOMPARE_NEAR(texts[0].fontSize, s * 20);
        QVERIFY(texts[0].bold);
        QCOMPARE(texts[0].fontName, QStringLiteral("宋体"));

        QCOMPARE(texts[1].text, kLabels.subTitle);
        QCOMPARE_NEAR(texts[1].x, kW / 2 - titleFont.width(kLabels.subTitle) / 2);
        // Each following line starts at the previous line's measured height plus a gap.
        QCOMPARE_NEAR(texts[1].y, s * 500 + headingFont.height() + s * 200);
        QCOMPARE_NEAR(texts[1].fontSize, s * 14);
        QVERIFY(texts[1].bold);

        QCOMPARE(texts[2].text, numberLabel + QStringLiteral("：1214"));
        // The number line and the rule start at the 10% margin, 1190.6 twips.
        QCOMPARE_NEAR(texts[2].x, 0.1 * kW);
        QCOMPARE_NEAR(texts[2].y, texts[1].y + titleFont.height() + 100); // the 100 is not scaled
        QCOMPARE_NEAR(texts[2].fontSize, s * 12);
        QVERIFY(!texts[2].bold);

        // items holds every kind of drawn element in drawing order, so index 3 is the first
        // element after the three texts: the horizontal rule, which ends at the 90% margin,
        // 10715.4 twips.
        const RecordingSurface::Item& rule = d.items[3];
        QCOMPARE(int(rule.kind), int(RecordingSurface::Kind::Line));
        QCOMPARE_NEAR(rule.x, 0.1 * kW);
        QCOMPARE_NEAR(rule.x2, 0.9 * kW);
        // The rule sits an unscaled 50 twips below the number line's measured height.
        QCOMPARE_NEAR(rule.y, texts[2].y + bodyFont.height() + 50);
        QCOMPARE_NEAR(rule.y2, rule.y);
    }

    void patientRowsAtMeasuredColumns_data() { scales({1.0f, 0.5f}); }
    void patientRowsAtMeasuredColumns()
    {
        QFETCH(float, scale);
        const double s = scale;
        RecordingSurface d(kW, kH);
        drawReportPage(d, sampleReport(), sampleTitles(scale), kLabels);

        const Measure body{s * 12};
        // Column starts are the measured widths of fixed label templates padded with ideographic
        // spaces (U+3000), not of the drawn values, so a column does not move when a value is
        // longer or shorter.
        const QString m1 = QStringLiteral("姓名：") + QString(5, QChar(0x3000));
        const QString m2 = m1 + QStringLiteral("性别：") + QString(3, QChar(0x3000));
        // The template birth date differs from the sample's 1970年1月5日, yet the 门诊号 column is
        // expected at the template's width.
        const QString m3 = m2 + QStringLiteral("出生年月：1997年12月10日") + QString(2, QChar(0x3000));
        const double left = 0.1 * kW;
        // Rows are placed relative to the rule, items[3], whose position heading checks.
        const double ruleY = d.items[3].y;

        const double row1 = ruleY + s * 200;
        // Besides finding the item, expectAt compares its full text, so a drawn value with extra
        // characters fails.
        const auto expectAt = [&](const QString& text, double x, double y) {
            const RecordingSurface::Item& item = textItem(d, text);
            QCOMPARE(item.text, text);
            QCOMPARE_NEAR(item.x, x);
            QCOMPARE_NEAR(item.y, y);
        };
        expectAt(QStringLiteral("姓名：张三"), left, row1);
        expectAt(QStringLiteral("性别：男"), left + body.width(m1), row1);
        expectAt(QStringLiteral("出生年月：1970年1月5日"), left + body.width(m2), row1);
        expectAt(QStringLiteral("门诊号：3456"), left + body.width(m3), row1);
        const double row2 = row1 + body.height() + s * 100;
        // The second row reuses the second and third column starts of the first row and skips the
        // first, so 床号 lines up under 出生年月 and 科别 under 门诊号.
        expectAt(QStringLiteral("住院号：789"), left, row2);
        expectAt(QStringLiteral("床号：12"), left + body.width(m2), row2);
        expectAt(QStringLiteral("科别：内科"), left + body.width(m3), row2);
        const double partY = row2 + body.height() + s * 100;
        expectAt(QStringLiteral("检查部位：肝、胆"), left, partY);
        QVERIFY(textItem(d, QStringLiteral("检查部位：")).bold);
        // The part line is a bold label line, so the image label's y adds the bold height, not the
        // body height.
        expectAt(QStringLiteral("超声图像："), left, partY + Measure{s * 12, true}.height() + s * 100);
        QVERIFY(textItem(d, QStringLiteral("超声图像：")).bold);
    }

    void pictureCells_data()
    {
        // The slot kinds cover readable pictures, a path to a removed file, an unreadable file and
        // no path; labelOffset is the expected distance, before scaling, from the top of the first
        // picture row to the 图像特征 label.
        QTest::addColumn<QStringList>("slotKinds"); // per slot: "bmp", "jpeg", "deleted", "corrupt" or ""
        QTest::addColumn<QStringList>("drawn"); // slot and cell: "3L1" = picture 3 in the left cell of row 1
        QTest::addColumn<double>("labelOffset");
        // With no paths there are no pictures and no space, so the label starts where the first
        // row would.
        QTest::newRow("none") << QStringList{{}, {}, {}, {}} << QStringList{} << 0.0;
        // A picture only in slot 3 or 4 is drawn in the first row, yet the label still leaves room
        // for two rows: 7020 = 2 × 3460 + 100.
        QTest::newRow("only 3") << QStringList{{}, {}, QStringLiteral("bmp"), {}}
                                << QStringList{QStringLiteral("3L1")} << 7020.0;
        QTest::newRow("only 4") << QStringList{{}, {}, {}, QStringLiteral("jpeg")}
                                << QStringList{QStringLiteral("4R1")} << 7020.0;
        // A path in slot 1 or 2 reserves one row, 3460, even when its file is gone or is not a
        // picture; only readable files produce picture items.
        QTest::newRow("deleted 1, 2 given")
            << QStringList{QStringLiteral("deleted"), QStringLiteral("jpeg"), {}, {}}
            << QStringList{QStringLiteral("2R1")} << 3460.0;
        QTest::newRow("deleted 1 alone")
            << QStringList{QStringLiteral("deleted"), {}, {}, {}} << QStringList{} << 3460.0;
        QTest::newRow("not a picture")
            << QStringList{{}, QStringLiteral("corrupt"), {}, {}} << QStringList{} << 3460.0;
        // With all four, odd slots take the left cell and even slots the right, and slots 3 and 4
        // move to the second row.
        QTest::newRow("all four") << QStringList{QStringLiteral("bmp"), QStringLiteral("jpeg"),
                                                 QStringLiteral("jpeg"), QStringLiteral("bmp")}
                                  << QStringList{QStringLiteral("1L1"), QStringLiteral("2R1"),
                                                 QStringLiteral("3L2"), QStringLiteral("4R2")}
                                  << 7020.0;
    }
    void pictureCells()
    {
        QFETCH(QStringList, slotKinds);
        QFETCH(QStringList, drawn);
        QFETCH(double, labelOffset);
        const double s = 0.75;
        QTemporaryDir folder;
        ReportRecord report = sampleReport();
        for (int slot = 1; slot <= 4; ++slot) {
            const QString kind = slotKinds[slot - 1];
            QString path;
            // QImage writes both formats from a 64×48 red fill, and the file extension picks the
            // format; a deleted slot is saved and then removed, so its path names a missing file.
            if (kind == QLatin1String("bmp") || kind == QLatin1String("jpeg") ||
                kind == QLatin1String("deleted")) {
                path = folder.filePath(
                    QStringLiteral("pic%1.%2")
                        .arg(slot)
                        .arg(kind == QLatin1String("jpeg") ? QStringLiteral("jpg") : QStringLiteral("bmp")));
                QImage picture(64, 48, QImage::Format_RGB888);
                picture.fill(Qt::red);
                QVERIFY(picture.save(path));
                if (kind == QLatin1String("deleted"))
                    QVERIFY(QFile::remove(path));
            } else if (kind == QLatin1String("corrupt")) {
                path = folder.filePath(QStringLiteral("pic%1.bmp").arg(slot));
                // The file lives in this block, so it is closed and flushed before drawing reads
                // it; its bytes begin like a bitmap but are not a valid one.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("BM not really a bitmap");
            }
            // An empty kind leaves the slot's path empty.
            report.imagePath(slot) = path;
        }
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(s), kLabels);

        const RecordingSurface::Item& imagesLabel = textItem(d, QStringLiteral("超声图像："));
        // The first picture row starts one bold line height plus 100 scaled twips below the 超声图像
        // label.
        const double top1 = imagesLabel.y + Measure{s * 12, true}.height() + s * 100;
        const auto pictures = d.pictures();
        QCOMPARE(pictures.size(), drawn.size());
        for (int i = 0; i < drawn.size(); ++i) {
            // Decodes a drawn entry such as 3L1: the slot digit, the cell letter, then the row
            // digit.
            const int slot = drawn[i].left(1).toInt();
            const bool left = drawn[i].at(1) == QLatin1Char('L');
            const bool firstRow = drawn[i].at(2) == QLatin1Char('1');
            QCOMPARE(pictures[i].text, report.imagePath(slot));
            // Cells are 4480 wide with a 100-twip gap centred on the page middle: the left cell
            // ends 50 before it and the right one starts 50 after it. At 75% the left cell starts
            // at 5953 - 3397.5 = 2555.5.
            QCOMPARE_NEAR(pictures[i].x, left ? kW / 2 - s * 4530 : kW / 2 + s * 50);
            // The second row is 3460 lower, the picture height of 3360 plus 100.
            QCOMPARE_NEAR(pictures[i].y, firstRow ? top1 : top1 + s * 3460);
            QCOMPARE_NEAR(pictures[i].width, s * 4480);
            QCOMPARE_NEAR(pictures[i].height, s * 3360);
        }
        const RecordingSurface::Item& findingsLabel = textItem(d, QStringLiteral("图像特征："));
        QCOMPARE_NEAR(findingsLabel.x, 0.1 * kW);
        // The label's offset depends on which slots have paths, as the data rows set out.
        QCOMPARE_NEAR(findingsLabel.y, top1 + s * labelOffset);
        QVERIFY(findingsLabel.bold);
    }

    void findingsWrapWithContinuationIndent_data() { scales({1.0f, 0.75f}); }
    void findingsWrapWithContinuationIndent()
    {
        QFETCH(float, scale);
        const double s = scale;
        ReportRecord report = sampleReport();
        // longParagraph(3) is long enough to wrap; a short second paragraph after a line feed
        // checks that a new paragraph starts back at the column.
        const QString first = longParagraph(3);
        const QString second = QStringLiteral("胆囊大小正常。");
        report.findingsText = first + QLatin1Char('\n') + second;
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(scale), kLabels);

        const Measure body{s * 12};
        const RecordingSurface::Item& label = textItem(d, QStringLiteral("图像特征："));
        // Text starts after the bold label, so the column is the margin plus the label's bold
        // width.
        const double col = 0.1 * kW + Measure{s * 12, true}.width(QStringLiteral("图像特征："));
        // Continuation lines are indented by six body-text spaces; 6 + 56 = 62, so their limit
        // ends where the first line's does.
        const double indent = body.width(QString(6, QLatin1Char(' ')));
        const QList<RecordingSurface::Item> lines =
            textsBetween(d, QStringLiteral("图像特征："), QStringLiteral("超声提示："));
        // At least three lines of the first paragraph, plus the second paragraph.
        QVERIFY2(lines.size() >= 4, "the first paragraph takes several lines");
        QCOMPARE(lines.last().text, second);
        // Joining every line but the last gives back the paragraph exactly, so wrapping neither
        // drops nor adds characters.
        QCOMPARE(textsOf(lines.mid(0, lines.size() - 1)).join(QString()), first);

        for (int i = 0; i < lines.size() - 1; ++i) {
            // The first line may fill the width of 62 spaces, later lines the width of 56.
            const double full = body.width(QString(i == 0 ? 62 : 56, QLatin1Char(' ')));
            QVERIFY(!lines[i].bold);
            if (i < lines.size() - 2) {
                // A full line ends with the character that filled it, or with closing
                // punctuation kept after that character.
                const auto filledBy = [&](const QString& text) {
                    // A line is filled by its last character when it reaches the limit and would
                    // fall short without that character.
                    return body.width(text) >= full && body.width(text.chopped(1)) < full;
                };
                const QString& text = lines[i].text;
                QVERIFY2(filledBy(text) ||
                             (QStringLiteral("，。").contains(text.back()) && filledBy(text.chopped(1))),
                         qPrintable(text));
                // No line after a break begins with ，or 。, because those stay at the end of the
                // line before.
                QVERIFY2(!QStringLiteral("，。").contains(lines[i + 1].text.front()),
                         qPrintable(lines[i + 1].text));
            } else {
                // The paragraph's last line is shorter than the limit.
                QVERIFY(body.width(lines[i].text) < full);
            }
            QCOMPARE_NEAR(lines[i].x, i == 0 ? col : col + indent);
            // The first line sits level with the label; later lines step down by the body height
            // plus 100 scaled twips.
            QCOMPARE_NEAR(lines[i].y, i == 0 ? label.y : lines[i - 1].y + body.height() + s * 100);
        }
        // The next paragraph starts at the column again, on the next line.
        const auto& last = lines.last();
        QCOMPARE_NEAR(last.x, col);
        QCOMPARE_NEAR(last.y, lines[lines.size() - 2].y + body.height() + s * 100);
    }

    // Rare ideographs outside the Basic Multilingual Plane take two UTF-16 units each; a
    // line break never falls between them.
    void rareCharactersAreNeverSplit()
    {
        QString rare;
        // 150 code points from U+20000 on, each stored as a surrogate pair, 300 UTF-16 units in
        // all; fromUcs4 with length 1 adds one pair per step.
        for (char32_t c = 0x20000; c < 0x20000 + 150; ++c)
            rare += QString::fromUcs4(&c, 1);
        ReportRecord report = sampleReport();
        report.findingsText = rare;
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(1), kLabels);
        const QList<RecordingSurface::Item> lines =
            textsBetween(d, QStringLiteral("图像特征："), QStringLiteral("超声提示："));
        QVERIFY2(lines.size() >= 3, "the paragraph takes several lines");
        // A line that began with a low surrogate or ended with a high one would mean a pair was
        // split across the break.
        for (const auto& line : lines)
            QVERIFY2(!line.text.front().isLowSurrogate() && !line.text.back().isHighSurrogate(),
                     qPrintable(line.text));
        // Joining the lines restores the whole string, so no unit is lost at a break.
        QCOMPARE(textsOf(lines).join(QString()), rare);
    }

    // Names with characters of CJK Extension B and beyond print in a Song-style face, not
    // as boxes: every glyph the report's font gives them is a real one.
    void charactersBeyondTheBmpHaveAFace()
    {
        const QString name = QStringLiteral("李𠮷𪚥𠀋𡈽");
        // A one-line QTextLayout in the report's Song family lets Qt choose fallback fonts per
        // character; each glyph run then reports the raw font it actually used.
        QTextLayout layout(name, QFont(Fonts::songName(), 12));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QString family = run.rawFont().familyName().toLower();
            // Family names are compared in lower case, by substring and by prefix, as they stand.
            QVERIFY2(family.contains(QStringLiteral("uming")) || family.startsWith(QStringLiteral("hanamin")),
                     qPrintable(family));
            for (quint32 glyph : run.glyphIndexes()) {
                // Glyph index 0 is a font's missing-glyph box, so a zero means a character has no
                // face.
                QVERIFY2(glyph != 0, qPrintable(family + QStringLiteral(" has no glyph")));
                ++glyphs;
            }
        }
        // Five characters and one glyph each; a lower count would mean a character went unchecked.
        QCOMPARE(glyphs, 5);
    }

    void carriageReturnBeforeLineFeedIsNotText()
    {
        ReportRecord typed = sampleReport();
        // The typed text has CRLF breaks, a blank line between paragraphs and a trailing lone CR;
        // plain is the same text with every CR removed.
        typed.findingsText = longParagraph(2) + QStringLiteral("\r\n胆囊大小正常。\r\n\r\n脾脏正常。\r");
        typed.impressionText = QStringLiteral("1.肝胆未见异常。\r\n2.脾脏正常。\r\n");
        ReportRecord plain = typed;
        plain.findingsText.remove(QLatin1Char('\r'));
        plain.impressionText.remove(QLatin1Char('\r'));

        RecordingSurface fromTyped(kW, kH);
        drawReportPage(fromTyped, typed, sampleTitles(1), kLabels);
        RecordingSurface fromPlain(kW, kH);
        drawReportPage(fromPlain, plain, sampleTitles(1), kLabels);

        // Both drawings must match item for item, so a CR is neither drawn nor allowed to add or
        // shift a line.
        QCOMPARE(fromTyped.items.size(), fromPlain.items.size());
        for (int i = 0; i < fromTyped.items.size(); ++i) {
            QVERIFY(!fromTyped.items[i].text.contains(QLatin1Char('\r')));
            QCOMPARE(fromTyped.items[i].text, fromPlain.items[i].text);
            QCOMPARE_NEAR(fromTyped.items[i].x, fromPlain.items[i].x);
            QCOMPARE_NEAR(fromTyped.items[i].y, fromPlain.items[i].y);
        }
    }

    void emptyFindings_data()
    {
        QTest::addColumn<QString>("findings");
        QTest::newRow("empty") << QString();
        // A lone CRLF counts as no findings, not as one empty line.
        QTest::newRow("only a typed line break") << QStringLiteral("\r\n");
    }
    void emptyFindings()
    {
        QFETCH(QString, findings);
        const double s = 0.75;
        ReportRecord report = sampleReport();
        report.findingsText = findings;
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(s), kLabels);

        QVERIFY(textsBetween(d, QStringLiteral("图像特征："), QStringLiteral("超声提示：")).isEmpty());
        const RecordingSurface::Item& findingsLabel = textItem(d, QStringLiteral("图像特征："));
        const RecordingSurface::Item& impressionLabel = textItem(d, QStringLiteral("超声提示："));
        QCOMPARE_NEAR(impressionLabel.x, 0.1 * kW);
        // With no findings lines, the impression label sits one bold line plus 100 scaled twips
        // under the findings label.
        QCOMPARE_NEAR(impressionLabel.y, findingsLabel.y + Measure{s * 12, true}.height() + s * 100);
        QVERIFY(impressionLabel.bold);
    }

    void emptyImpressionIsOneEmptyLine()
    {
        const double s = 1;
        ReportRecord report = sampleReport();
        report.impressionText.clear();
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(s), kLabels);

        const Measure body{s * 12};
        // Impression text uses the findings column, measured from the 图像特征 label.
        const double col = 0.1 * kW + Measure{s * 12, true}.width(QStringLiteral("图像特征："));
        const RecordingSurface::Item& label = textItem(d, QStringLiteral("超声提示："));
        const auto lines = textsBetween(d, QStringLiteral("超声提示："), QStringLiteral("检查医师："));
        // An empty impression still draws one empty text at the column, level with the label.
        QCOMPARE(textsOf(lines), QStringList{QString()});
        QCOMPARE_NEAR(lines[0].x, col);
        QCOMPARE_NEAR(lines[0].y, label.y);
        const RecordingSurface::Item& doctor = textItem(d, QStringLiteral("检查医师："));
        // The doctor line follows the impression lines with the usual 100-twip gap plus another
        // 100.
        QCOMPARE_NEAR(doctor.y, label.y + body.height() + s * 100 + s * 100);
    }

    // Impression items wrap as findings do (an item longer than the line used to run off
    // the page): later lines 6 spaces further right, all inside the right margin.
    void impressionItemsWrapLikeFindings()
    {
        ReportRecord report = sampleReport();
        const QString longItem =
            QStringLiteral("1.") + longParagraph(2) + QStringLiteral("必要时进一步行CT或MRI检查。");
        // The trailing line feed adds a last, empty item, which is drawn as an empty line.
        report.impressionText = longItem + QStringLiteral("\n2.胆囊未见异常。\n");
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(1), kLabels);
        const Measure body{12};
        const double col = 0.1 * kW + Measure{12, true}.width(QStringLiteral("图像特征："));
        const double indent = body.width(QString(6, QLatin1Char(' ')));
        const auto lines = textsBetween(d, QStringLiteral("超声提示："), QStringLiteral("检查医师："));
        QVERIFY(lines.size() >= 4);
        // All lines but the last two rejoin to the long item; the last two are the short item and
        // the empty line.
        QCOMPARE(textsOf(lines.mid(0, lines.size() - 2)).join(QString()), longItem);
        QCOMPARE(textsOf(lines.mid(lines.size() - 2)),
                 (QStringList{QStringLiteral("2.胆囊未见异常。"), QString()}));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Only the wrapped parts of the long item are indented; each item's first line and the
            // empty line start at the column.
            const bool continuation = i > 0 && i < lines.size() - 2;
            QCOMPARE_NEAR(lines[i].x, continuation ? col + indent : col);
            QVERIFY2(lines[i].x + body.width(lines[i].text) <= 0.9 * kW, qPrintable(lines[i].text));
            if (i > 0)
                QCOMPARE_NEAR(lines[i].y, lines[i - 1].y + body.height() + 100);
        }
    }

    // Wherever a line fills, closing punctuation stays with the character before it and a
    // number with its unit ("1.2cm" is not split into "1." and "2cm").
    void linesKeepMarksAndUnits()
    {
        bool moved = false;
        // Each extra hyphen pushes the Chinese text one hyphen's width further along the line, so
        // across 40 runs the fill point lands on different characters, including inside 1.2cm.
        for (int hyphens = 0; hyphens < 40; ++hyphens) {
            ReportRecord report = sampleReport();
            const QString text =
                longParagraph(1) + QString(hyphens, u'-') + QStringLiteral("胆囊约1.2cm，壁毛糙。");
            report.findingsText = text;
            // The same text goes to the findings and the impression, so both wrap paths are
            // checked.
            report.impressionText = text;
            RecordingSurface d(kW, kH);
            drawReportPage(d, report, sampleTitles(1), kLabels);
            for (const auto& [from, to] :
                 {std::pair{QStringLiteral("图像特征："), QStringLiteral("超声提示：")},
                  std::pair{QStringLiteral("超声提示："), QStringLiteral("检查医师：")}}) {
                QStringList lines = textsOf(textsBetween(d, from, to));
                // Empty texts are dropped before joining, so only printed characters are compared.
                lines.removeAll(QString());
                QCOMPARE(lines.join(QString()), text);
                // 1.2cm stays whole on one line in every run.
                QVERIFY2(
                    std::any_of(lines.begin(), lines.end(),
                                [](const QString& line) { return line.contains(QStringLiteral("1.2cm")); }),
                    qPrintable(lines.join(u'|')));
                for (const QString& line : lines) {
                    QVERIFY2(!QStringLiteral("，。").contains(line.front()), qPrintable(lines.join(u'|')));
                    // moved records a run where the number was carried whole to the start of a new
                    // line.
                    moved = moved || line.startsWith(QStringLiteral("1.2cm"));
                }
            }
        }
        // Without this check, the hyphen range might never bring the number to a line end, and the
        // rule would go untested.
        QVERIFY2(moved, "a line filled inside the number at least once");
    }

    void onePageClosingBlock_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QDate>("examDate");
        QTest::addColumn<QString>("dateText");
        QTest::newRow("printer") << 1.0f << QDate(2002, 6, 9) << QStringLiteral("检查日期：2002年6月9日");
        // A date that was never set is ReportRecord::zeroDate(), printed as 1899年12月30日.
        QTest::newRow("25%, date never set")
            << 0.25f << ReportRecord::zeroDate() << QStringLiteral("检查日期：1899年12月30日");
    }
    void onePageClosingBlock()
    {
        QFETCH(float, scale);
        QFETCH(QDate, examDate);
        QFETCH(QString, dateText);
        const double s = scale;
        ReportRecord report = sampleReport();
        report.examDate = examDate;
        int eventRuns = 0;
        RecordingSurface d(kW, kH);
        // The callback passed last is counted, and a one-page report must call it exactly once.
        drawReportPage(d, report, sampleTitles(scale), kLabels, [&] { ++eventRuns; });
        QCOMPARE(eventRuns, 1);

        const Measure body{s * 12};
        const Measure bold{s * 12, true};
        const auto impression = textsBetween(d, QStringLiteral("超声提示："), QStringLiteral("检查医师："));
        QCOMPARE(textsOf(impression), (QStringList{QStringLiteral("1.肝胆未见异常。"), QString()}));
        const RecordingSurface::Item& doctor = textItem(d, QStringLiteral("检查医师："));
        QCOMPARE(doctor.text, QStringLiteral("检查医师：李医生"));
        QCOMPARE_NEAR(doctor.x, 0.6 * kW);
        // The doctor line is at 60% of the width, below the last impression line by the body
        // height plus twice 100 scaled twips.
        QCOMPARE_NEAR(doctor.y, impression.last().y + body.height() + s * 100 + s * 100);
        QVERIFY(doctor.bold);
        const RecordingSurface::Item& date = textItem(d, QStringLiteral("检查日期："));
        QCOMPARE(date.text, dateText);
        QCOMPARE_NEAR(date.x, 0.6 * kW);
        // The date is one bold line plus 100 scaled twips below the doctor line.
        QCOMPARE_NEAR(date.y, doctor.y + bold.height() + s * 100);
        QVERIFY(date.bold);

        QStringList footers;
        // Collects every text starting with 第; the comparison expects only the one-page footer.
        for (const auto& item : d.texts())
            if (item.text.startsWith(QStringLiteral("第")))
                footers.append(item.text);
        QCOMPARE(footers, QStringList{QStringLiteral("第 1 页，共 1 页")});
        const RecordingSurface::Item footer = d.texts().last();
        QCOMPARE_NEAR(footer.x, 0.7 * kW);
        // The footer is the last text, at 70% across and 100 scaled twips under 90% of the page
        // height: 15154.2 + 100 at scale 1, and 15154.2 + 25 at 25%.
        QCOMPARE_NEAR(footer.y, 0.9 * kH + s * 100);
        QVERIFY(!footer.bold);
    }

    void longFindingsGoOnToASecondSheet()
    {
        // On the printer (a recording that breaks sheets like it) at scale 1.
        const double s = 1;
        ReportRecord report = sampleReport();
        report.findingsText = longFindings(16);
        // The third argument turns on sheet breaking.
        RecordingSurface d(kW, kH, true);
        drawReportPage(d, report, sampleTitles(1), kLabels);

        const Measure body{s * 12};
        const double col = 0.1 * kW + Measure{s * 12, true}.width(QStringLiteral("图像特征："));
        const auto texts = d.texts();
        int footer1 = -1;
        // footer1 holds the index of a single match; a second match sets it to -2 and no match
        // leaves it at -1, so the check below fails in both cases.
        for (int i = 0; i < texts.size(); ++i)
            if (texts[i].text == QStringLiteral("第 1 页 , 共 2 页"))
                footer1 = footer1 < 0 ? i : -2;
        QVERIFY2(footer1 > 0, "the first sheet's footer is drawn once");
        QCOMPARE(texts[footer1].sheet, 1);
        QCOMPARE_NEAR(texts[footer1].x, 0.7 * kW);
        // On the printer at scale 1 the footer is at 15154.2 + 100 = 15254.2.
        QCOMPARE_NEAR(texts[footer1].y, 0.9 * kH + 100);
        QVERIFY(!texts[footer1].bold);
        // The findings line that did not fit follows under the footer, indented.
        const auto& next = texts[footer1 + 1];
        QCOMPARE_NEAR(next.x, col + body.width(QString(6, QLatin1Char(' '))));
        // The carried line comes right after the footer in drawing order, indented as a
        // continuation and one body height below the footer's y, with no extra gap.
        QCOMPARE_NEAR(next.y, texts[footer1].y + body.height());
        // The line before it fitted above the footer line, or began a paragraph (those
        // never draw the footer).
        const auto& before = texts[footer1 - 1];
        // The text before the footer either ended above 90% of the height or starts at the column.
        QVERIFY(before.y + body.height() < 0.9 * kH || qAbs(before.x - col) < 1e-6);

        QCOMPARE(d.sheets, 2);
        for (const auto& item : texts)
            QVERIFY2(item.y + body.height() <= kH, "nothing is printed below a sheet's end");
        // The one-page footer text must not appear once the report runs to two sheets.
        QVERIFY(!d.findText(QStringLiteral("第 1 页，共 1 页")));
        const RecordingSurface::Item& last = texts.last();
        QCOMPARE(last.text, QStringLiteral("第 2 页，共 2 页"));
        QCOMPARE(last.sheet, 2);
        QCOMPARE_NEAR(last.x, 0.7 * kW);
        QCOMPARE_NEAR(last.y, 0.9 * kH + s * 100);
        // The closing block lands on the second sheet.
        QCOMPARE(textItem(d, QStringLiteral("检查医师：")).sheet, 2);
    }

    void longReportStaysInsideThePrintableArea()
    {
        // A real printer draws from the corner of its printable area, which ends above
        // the sheet's edge: a line that would reach past it goes to the next sheet.
        const double printable = kH - 2 * 360; // quarter-inch unprintable edges
        ReportRecord report = sampleReport();
        report.findingsText = longFindings(18);
        RecordingSurface d(kW, kH, true);
        // The printable height is 16838 - 720 = 16118 twips; anything whose bottom would pass it
        // must go to the next sheet.
        d.setPrintableHeight(printable);
        drawReportPage(d, report, sampleTitles(1), kLabels);

        QCOMPARE(d.sheets, 2);
        const auto texts = d.texts();
        for (const auto& item : texts) {
            // Each item is measured in its own recorded face, size and weight, so headings and
            // footers are held to the same limit as body text.
            const double bottom = item.y + Measure{item.fontSize, item.bold, item.fontName}.height();
            QVERIFY2(bottom <= printable, qPrintable(QStringLiteral("“%1” ends at %2 on sheet %3")
                                                         .arg(item.text)
                                                         .arg(bottom)
                                                         .arg(item.sheet)));
        }
        // Every findings character is printed once, in order, across the two sheets.
        QString printed;
        // Texts starting with 第 and a space are footers drawn among the findings lines and are
        // skipped; the rest must rejoin to the findings.
        for (const auto& item : textsBetween(d, QStringLiteral("图像特征："), QStringLiteral("超声提示：")))
            if (!item.text.startsWith(QStringLiteral("第 ")))
                printed += item.text;
        // Line feeds separate paragraphs and are never drawn, so they are removed before
        // comparing.
        QCOMPARE(printed, QString(report.findingsText).remove(QLatin1Char('\n')));
        QCOMPARE(texts.last().text, QStringLiteral("第 2 页，共 2 页"));
        QCOMPARE(texts.last().sheet, 2);
    }

    void longFindingsInThePreview()
    {
        // A preview page that does not go on to a second one (the register book's kind):
        // the first footer's 100 is not scaled, the last one's is.
        const double s = 0.75;
        ReportRecord report = sampleReport();
        report.findingsText = longFindings(20);
        // The surface is the page scaled to 75% and does not break sheets, so everything is
        // recorded on sheet 1.
        RecordingSurface d(kW * s, kH * s);
        drawReportPage(d, report, sampleTitles(s), kLabels);

        QCOMPARE(d.sheets, 1);
        // At 75% the first footer is at 11365.65 + 100 = 11465.65 and the last at 11365.65 + 75 =
        // 11440.65.
        QCOMPARE_NEAR(textItem(d, QStringLiteral("第 1 页 , 共 2 页")).y, 0.9 * kH * s + 100);
        const RecordingSurface::Item last = d.texts().last();
        QCOMPARE(last.text, QStringLiteral("第 2 页，共 2 页"));
        QCOMPARE_NEAR(last.y, 0.9 * kH * s + s * 100);
    }

    void impressionLabelDrawsTheFirstFooterWhenItDoesNotFit()
    {
        // Findings of one-line paragraphs reach the footer line without a continuation
        // line: the impression label then draws the first sheet's footer.
        ReportRecord report = sampleReport();
        QStringList paragraphs;
        // Forty one-line paragraphs fill the first sheet and leave no wrapped line to carry over.
        for (int i = 0; i < 40; ++i)
            paragraphs.append(QStringLiteral("第%1项所见正常。").arg(i + 1));
        report.findingsText = paragraphs.join(QLatin1Char('\n'));
        RecordingSurface d(kW, kH);
        drawReportPage(d, report, sampleTitles(1), kLabels);

        const auto texts = textsOf(d.texts());
        // Lookups match the exact text because the paragraphs themselves begin with 第.
        const qsizetype footer = texts.indexOf(QStringLiteral("第 1 页 , 共 2 页"));
        QVERIFY(footer > 0);
        QCOMPARE(texts.at(footer + 1), QStringLiteral("超声提示："));
        // The first sheet's footer is drawn once.
        QCOMPARE(texts.count(QStringLiteral("第 1 页 , 共 2 页")), 1);
        QCOMPARE(texts.last(), QStringLiteral("第 2 页，共 2 页"));
        // The label goes one body height below the footer's y, 15254.2 plus that height at scale
        // 1.
        QCOMPARE_NEAR(d.texts()[footer + 1].y, 0.9 * kH + 100 + Measure{12}.height());
    }

    void titleFontsAndSizes_data()
    {
        QTest::addColumn<QString>("headingFont");
        QTest::addColumn<double>("headingSize");
        QTest::addColumn<double>("titleSize");
        QTest::addColumn<QString>("expectedFont");
        QTest::addColumn<double>("expectedHeading");
        QTest::addColumn<double>("expectedTitle");
        // An explicit face and sizes are used as given and fractions are kept; a zero or negative
        // size falls back to 20 for the heading and 14 for the subtitle, and an empty face falls
        // back to 宋体.
        QTest::newRow("as given") << QStringLiteral("黑体") << 22.0 << 16.0 << QStringLiteral("黑体") << 22.0
                                  << 16.0;
        QTest::newRow("fractional, from the editor")
            << QString() << 20.5 << 13.5 << QStringLiteral("宋体") << 20.5 << 13.5;
        QTest::newRow("unset sizes") << QString() << 0.0 << 0.0 << QStringLiteral("宋体") << 20.0 << 14.0;
        QTest::newRow("negative size") << QString() << -5.0 << 12.0 << QStringLiteral("宋体") << 20.0 << 12.0;
    }
    void titleFontsAndSizes()
    {
        QFETCH(QString, headingFont);
        QFETCH(double, headingSize);
        QFETCH(double, titleSize);
        QFETCH(QString, expectedFont);
        QFETCH(double, expectedHeading);
        QFETCH(double, expectedTitle);
        const double s = 0.75;
        ReportPageTitles titles = sampleTitles(s);
        titles.mainTitleFont = headingFont;
        titles.mainTitleSize = headingSize;
        titles.subTitleSize = titleSize;
        RecordingSurface d(kW, kH);
        drawReportPage(d, sampleReport(), titles, kLabels);

        const auto texts = d.texts();
        QCOMPARE(texts[0].fontName, expectedFont);
        QCOMPARE_NEAR(texts[0].fontSize, s * expectedHeading);
        // The subtitle keeps 宋体 in every row, whatever face the heading uses.
        QCOMPARE(texts[1].fontName, QStringLiteral("宋体"));
        QCOMPARE_NEAR(texts[1].fontSize, s * expectedTitle);
        // The subtitle's y depends on the heading's height, measured in the heading's own face and
        // size.
        QCOMPARE_NEAR(texts[1].y,
                      s * 500 + Measure{s * expectedHeading, true, expectedFont}.height() + s * 200);
        // The page is drawn to its end.
        QCOMPARE(texts.last().text, QStringLiteral("第 1 页，共 1 页"));
    }

    void titlesFromTheSettings_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("rounded");
        QTest::addColumn<double>("size");
        // Stored text may have a leading blank; with rounded set, halves go to the even neighbour,
        // 20.5 to 20 and 21.5 to 22; without it the fraction stays, and nothing stored gives 0.
        QTest::newRow("leading blank") << QStringLiteral(" 20") << true << 20.0;
        QTest::newRow("half to even, down") << QStringLiteral("20.5") << true << 20.0;
        QTest::newRow("half to even, up") << QStringLiteral("21.5") << true << 22.0;
        QTest::newRow("editor keeps the fraction") << QStringLiteral("20.5") << false << 20.5;
        QTest::newRow("unset") << QString() << true << 0.0;
    }
    void titlesFromTheSettings()
    {
        QFETCH(QString, stored);
        QFETCH(bool, rounded);
        QFETCH(double, size);
        TestEnvironment env;
        // The unset row passes a null string, so no size keys are written at all.
        if (!stored.isNull()) {
            env.settings->write(SettingsKeys::MainTitleSize, stored);
            env.settings->write(SettingsKeys::SubTitleSize, stored);
        }
        env.settings->write(SettingsKeys::Unit, QStringLiteral("人民医院"));
        env.settings->write(SettingsKeys::MainTitleFont, QStringLiteral("黑体"));
        // The scale comes back unchanged in titles.scale.
        const ReportPageTitles titles = readReportPageTitles(*env.settings, 0.75f, rounded);
        QCOMPARE(titles.scale, 0.75f);
        QCOMPARE(titles.hospital, QStringLiteral("人民医院"));
        QCOMPARE(titles.mainTitleFont, QStringLiteral("黑体"));
        // No subtitle face was written, so it reads back empty.
        QCOMPARE(titles.subTitleFont, QString());
        QCOMPARE(titles.mainTitleSize, size);
        QCOMPARE(titles.subTitleSize, size);
    }
};

// Creates the application object and runs the slots in declaration order; the moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ReportPageTest)
#include "tst_reportpage.moc"
