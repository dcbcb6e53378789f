/*
 * Checks the two drawing surfaces against what they really produce. ImageSurface is inspected
 * pixel by pixel in its preview images. PrinterSurface writes a PDF that is read back through
 * poppler's pdftotext and pdfinfo command-line tools. Layout positions are in twips (1440 per
 * inch), so expectations convert them to pixels with the surface's dpi, or to PDF points by
 * dividing by 20. The anonymous-namespace helpers turn tool output into words with boxes and page
 * counts, and initTestCase must run first to set up the application.
 */
#include "SampleReport.h"
#include "TestEnvironment.h"
#include "render/ImageSurface.h"
#include "render/PictureLoader.h"
#include "render/PrinterSurface.h"
#include "render/ReportPage.h"
#include "shared/ReportRecord.h"

#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The real surfaces: what lands in a preview image and in a PDF file.

namespace
{
// One word from pdftotext's bbox listing, with its box in PDF points. page is 1-based because the
// parser increments it at each page element before that page's words.
struct PdfWord {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

// Returns the tool's standard output decoded as UTF-8. A run longer than 30 seconds or a non-zero
// exit gives an empty string, so callers then see no words, no text, or a page count of 0.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a PDF with their boxes in points, as pdftotext -bbox reports them.
QList<PdfWord> pdfWords(const QString& pdf)
{
    // With "-" as the output file, pdftotext writes its XHTML bbox listing to standard output
    // instead of a file.
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // One pattern matches either a page start or a whole word element. Only the word alternative
    // has capture groups, and that is how the loop tells the two apart.
    static const QRegularExpression pageOrWord(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = pageOrWord.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        // An empty first capture means the page alternative matched, so the words after it belong
        // to the next page number.
        if (match.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        // The word text is kept exactly as it appears between the tags, so XML entities in it stay
        // escaped.
        words.append({page, match.captured(1).toDouble(), match.captured(2).toDouble(),
                      match.captured(3).toDouble(), match.captured(4).toDouble(), match.captured(5)});
    }
    return words;
}

// Returns the first word on that page whose text matches exactly, or null. The pointer points into
// words and is valid only while that list lives unchanged.
const PdfWord* findWord(const QList<PdfWord>& words, const QString& text, int page)
{
    for (const PdfWord& word : words)
        if (word.page == page && word.text == text)
            return &word;
    return nullptr;
}

// Reads the count from pdfinfo's "Pages:" line. A failed run or a missing line captures nothing,
// and toInt of that gives 0.
int pdfPages(const QString& pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// QImage::save picks the file format from the suffix, so ".bmp" and ".jpg" paths give those
// formats. Returns an empty string when saving fails.
QString savePicture(const QString& path, const QColor& color, QSize size = QSize(1024, 768))
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(color);
    return picture.save(path) ? path : QString();
}

// The box of the non-white pixels of an image.
QRect inkBox(const QImage& image, const QRect& within)
{
    // Unions a one-pixel rectangle for every pixel darker than gray 160 inside within. Uniting
    // with a null QRect yields the other rectangle, so a region without ink returns an empty box.
    // within must lie inside the image.
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// 1440 twips and 72 points per inch give 20 twips per point; for example, 500 twips is 25 pt.
double twipsToPoints(double twips)
{
    return twips / 20;
}
} // namespace

class SurfacesTest : public QObject
{
    Q_OBJECT
private slots:
    // A QSKIP here skips every test of the class, including the ones that use only ImageSurface.
    void initTestCase()
    {
        initTestApplication();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    // loadPicture shrinks to the size asked for but keeps the source size when a larger one is
    // requested or none is given. A missing file or an empty path yields a null image.
    void pictureDecodesDownToTheCell()
    {
        QTemporaryDir folder;
        const QString jpeg = savePicture(folder.filePath(QStringLiteral("big.jpg")), Qt::blue);
        QVERIFY(!jpeg.isEmpty());
        QCOMPARE(loadPicture(jpeg, QSize(336, 252)).size(), QSize(336, 252));
        QCOMPARE(loadPicture(jpeg, QSize(2000, 1500)).size(), QSize(1024, 768)); // never up
        QCOMPARE(loadPicture(jpeg).size(), QSize(1024, 768));
        QVERIFY(loadPicture(folder.filePath(QStringLiteral("missing.bmp")), QSize(10, 10)).isNull());
        QVERIFY(loadPicture(QString()).isNull());
    }

    void previewImageDrawsAtTheMeasuredPlaces()
    {
        QTemporaryDir folder;
        const QString bmp = savePicture(folder.filePath(QStringLiteral("red.bmp")), Qt::red, QSize(64, 48));
        const double dpi = 96;
        // At 96 dpi, one pixel is 15 twips, so 1500 twips maps to 100 px.
        const auto px = [dpi](double twips) { return twips * dpi / 1440; };
        // Half of A4 (11906 x 16838 twips) is 5953 x 8419 twips, which is about 397 x 561 pixels
        // at 96 dpi.
        ImageSurface page(11906 * 0.5, 16838 * 0.5, dpi);
        QCOMPARE(page.image().size(), QSize(qRound(px(5953)), qRound(px(8419))));
        QCOMPARE(page.image().pixelColor(10, 10), QColor(Qt::white));

        // The arguments read as left, top, width, height. The picture spans x 1500..3750 and y
        // 1500..3000, so the probe at (2625, 2250) is its centre and must be red. x 3900 lies to
        // its right and must stay white. The call on a missing file must return false and paint
        // nothing.
        QVERIFY(page.paintPicture(bmp, 1500, 1500, 2250, 1500));
        QVERIFY(!page.paintPicture(folder.filePath(QStringLiteral("gone.bmp")), 0, 0, 900, 900));
        QCOMPARE(page.image().pixelColor(qRound(px(2625)), qRound(px(2250))), QColor(Qt::red));
        QCOMPARE(page.image().pixelColor(qRound(px(3900)), qRound(px(2250))), QColor(Qt::white));
        QCOMPARE(page.image().pixelColor(5, 5), QColor(Qt::white));

        page.setFontSize(12);
        page.setCurrentX(720);
        page.setCurrentY(4500);
        const QString text = QStringLiteral("检查医师检查日期");
        const double width = page.textWidth(text);
        const double height = page.textHeight(text);
        // Printing moves the cursor to the start of the next line: x returns to 0 and y grows by
        // the measured text height.
        page.print(text);
        QCOMPARE(page.currentX(), 0.0);
        QCOMPARE(page.currentY(), 4500 + height);
        // The glyphs fill the measured box: the drawing font matches the measuring one.
        const QRect ink =
            inkBox(page.image(), QRect(0, qFloor(px(4400)), page.image().width(), qCeil(px(600))));
        QVERIFY(!ink.isEmpty());
        // x 720 twips is 48 px. The ink must start within 2 px of it and end within 3 px of 720
        // plus the measured width.
        QVERIFY2(qAbs(ink.left() - px(720)) <= 2, qPrintable(QString::number(ink.left())));
        QVERIFY2(qAbs(ink.right() + 1 - px(720 + width)) <= 3, qPrintable(QString::number(ink.right())));
        QVERIFY(ink.top() >= px(4500) - 1 && ink.bottom() <= px(4500 + height) + 1);

        // A line leaves the cursor at its end point. The pixel at x 2000 twips (about 133 px) on y
        // 6000 lies halfway along it and must be dark.
        page.line(720, 6000, 4000, 6000);
        QCOMPARE(page.currentX(), 4000.0);
        QVERIFY(qGray(page.image().pixel(qRound(px(2000)), qRound(px(6000)))) < 128);
    }

    void previewContinuesOnANewSheetWhenAsked_data()
    {
        QTest::addColumn<bool>("continues");
        QTest::newRow("report preview") << true;
        QTest::newRow("one page only") << false;
    }
    // The cursor starts half a line above the bottom edge, so the text cannot fit. With
    // continuation, sheet 1 is added, the handler receives 1, the text goes to that sheet's top,
    // and sheet 0 stays blank. Without continuation, one sheet remains and y simply moves a line
    // further, past the page height.
    void previewContinuesOnANewSheetWhenAsked()
    {
        QFETCH(bool, continues);
        ImageSurface page(11906 * 0.75, 16838 * 0.75, 96);
        page.setContinuesOnNewSheets(continues);
        QList<int> added;
        page.setSheetAddedHandler([&](int sheet) { added.append(sheet); });
        page.setFontSize(9);
        const double height = page.textHeight(QStringLiteral("高"));
        page.setCurrentY(page.height() - height / 2);
        page.setCurrentX(1000);
        page.print(QStringLiteral("第二页"));
        QCOMPARE(page.sheetCount(), continues ? 2 : 1);
        QCOMPARE(added, continues ? QList<int>{1} : QList<int>{});
        QCOMPARE(page.currentY(), continues ? height : page.height() + height / 2);
        if (continues) {
            const QImage& second = page.image(1);
            // The band is one line height converted to pixels, plus one row to absorb rounding.
            QVERIFY(!inkBox(second, QRect(0, 0, second.width(), qCeil(height * 96 / 1440) + 1)).isEmpty());
            QVERIFY(inkBox(page.image(0), page.image(0).rect()).isEmpty());
        }
    }

    // On A4, PrinterSurface measures 11906 x 16838 twips. The first line starts one line plus one
    // twip above the bottom, so it fits and leaves y at H - 1. The second line then cannot fit, so
    // sheet 2 begins and the line is printed at its top, leaving y one line down.
    void printerStartsANewSheetForALineThatDoesNotFit()
    {
        QTemporaryDir folder;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("sheets.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        PrinterSurface surface(printer);
        QCOMPARE(qRound(surface.width()), 11906);
        QCOMPARE(qRound(surface.height()), 16838);
        QCOMPARE(surface.printableHeight(), surface.height()); // a PDF page has no unprintable edge
        surface.setFontSize(12);
        const double height = surface.textHeight(QStringLiteral("高"));
        surface.setCurrentX(1000);
        surface.setCurrentY(surface.height() - height - 1);
        surface.print(QStringLiteral("第一张最后一行"));
        QCOMPARE(surface.sheetCount(), 1);
        surface.setCurrentX(1000);
        surface.print(QStringLiteral("第二张第一行"));
        QCOMPARE(surface.sheetCount(), 2);
        QCOMPARE(surface.currentY(), height);
        surface.endDoc();
        QVERIFY(!surface.failed());

        QCOMPARE(pdfPages(printer.outputFileName()), 2);
        const auto words = pdfWords(printer.outputFileName());
        const PdfWord* top = findWord(words, QStringLiteral("第二张第一行"), 2);
        QVERIFY(top);
        // x 1000 twips is 50 points in the PDF. A line printed at the top of the sheet must start
        // within 3 points of y 0.
        QVERIFY2(qAbs(top->xMin - 50) < 1, qPrintable(QString::number(top->xMin)));
        QVERIFY2(top->yMin < 3, qPrintable(QString::number(top->yMin)));
    }

    // The output path lies under folders that do not exist, so the document cannot be written.
    // failed() must be true once endDoc has run.
    void printerReportsADocumentItCannotWrite()
    {
        QTemporaryDir folder;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("no/such/folder/report.pdf")));
        PrinterSurface surface(printer);
        surface.print(QStringLiteral("报告"));
        surface.endDoc();
        QVERIFY(surface.failed());
    }

    // Draws a full sample report with four pictures in BMP and JPEG form and long findings text.
    // The PDF must come out as two pages, and both the text and the placement on each page are
    // checked.
    void reportPdfEndToEnd()
    {
        QTemporaryDir folder;
        ReportRecord report = sampleReport();
        report.birthDate = QDate(1980, 2, 29); // a leap day is printed as it is
        report.imagePath1 = savePicture(folder.filePath(QStringLiteral("1.bmp")), Qt::red);
        report.imagePath2 = savePicture(folder.filePath(QStringLiteral("2.jpg")), Qt::green);
        report.imagePath3 = savePicture(folder.filePath(QStringLiteral("3.jpg")), Qt::blue);
        report.imagePath4 = savePicture(folder.filePath(QStringLiteral("4.bmp")), Qt::gray);
        report.findingsText = longFindings(6);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("report.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        PrinterSurface surface(printer);
        drawReportPage(surface, report, sampleTitles(1), sampleLabels());
        surface.endDoc();
        QVERIFY(!surface.failed());
        QCOMPARE(pdfPages(printer.outputFileName()), 2);

        // Chinese text copies out exactly.
        const QString page1 = run(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                   QStringLiteral("1"), printer.outputFileName(), QStringLiteral("-")});
        for (const QString& expected :
             {QStringLiteral("人民医院"), QStringLiteral("超声检查报告"), QStringLiteral("B超号：1214"),
              QStringLiteral("姓名：张三"), QStringLiteral("出生年月：1980年2月29日"),
              QStringLiteral("检查部位：肝、胆"), QStringLiteral("超声图像："), QStringLiteral("图像特征："),
              QStringLiteral("肝脏形态大小正常，包膜光整")})
            QVERIFY2(page1.contains(expected), qPrintable(expected));
        const QString page2 = run(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                   QStringLiteral("2"), printer.outputFileName(), QStringLiteral("-")});
        for (const QString& expected :
             {QStringLiteral("超声提示："), QStringLiteral("1.肝胆未见异常。"),
              QStringLiteral("检查医师：李医生"), QStringLiteral("检查日期：2002年6月9日")})
            QVERIFY2(page2.contains(expected), qPrintable(expected));

        // Positions in points are the twips of the layout divided by 20.
        const auto words = pdfWords(printer.outputFileName());
        // The surface size in twips. Expected PDF positions are fractions of it divided by 20.
        const double W = surface.width();
        const double H = surface.height();
        const PdfWord* heading = findWord(words, QStringLiteral("人民医院"), 1);
        QVERIFY(heading);
        // The heading is centred: its box centre must lie within 1 pt of W/2 = 5953 twips (297.65
        // pt). Its top must lie within 3 pt of 500 twips (25 pt).
        QVERIFY2(qAbs((heading->xMin + heading->xMax) / 2 - twipsToPoints(W / 2)) < 1,
                 qPrintable(QString::number(heading->xMin)));
        QVERIFY2(qAbs(heading->yMin - twipsToPoints(500)) < 3, qPrintable(QString::number(heading->yMin)));
        const PdfWord* number = findWord(words, QStringLiteral("B超号：1214"), 1);
        QVERIFY(number);
        // This line starts at 10% of the width: 1190.6 twips, about 59.5 pt.
        QVERIFY2(qAbs(number->xMin - twipsToPoints(0.1 * W)) < 1, qPrintable(QString::number(number->xMin)));
        // pdftotext splits the footer into several words. Its first word sits at 0.7 x 11906 =
        // 8334.2 twips (about 416.7 pt) across, and 0.9 x 16838 + 100 = 15254.2 twips (about 762.7
        // pt) down.
        const PdfWord* footer1 = findWord(words, QStringLiteral("第"), 1);
        QVERIFY(footer1);
        QVERIFY2(qAbs(footer1->xMin - twipsToPoints(0.7 * W)) < 1,
                 qPrintable(QString::number(footer1->xMin)));
        QVERIFY2(qAbs(footer1->yMin - twipsToPoints(0.9 * H + 100)) < 3,
                 qPrintable(QString::number(footer1->yMin)));
        const PdfWord* footer2 = findWord(words, QStringLiteral("页，共"), 2);
        QVERIFY(footer2);
        QVERIFY2(qAbs(footer2->yMin - twipsToPoints(0.9 * H + 100)) < 3,
                 qPrintable(QString::number(footer2->yMin)));
        // The word looked up in page 2's footer must not appear anywhere on page 1.
        QVERIFY(!findWord(words, QStringLiteral("页，共"), 1));
    }
};

// QTEST_MAIN supplies main(). The moc file included after it is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(SurfacesTest)
#include "tst_surfaces.moc"
