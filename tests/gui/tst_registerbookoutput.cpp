/*
 * Runs the register-book output through a real, started MainWindow and checks what preview, print
 * and PDF export produce. init gives each test a fresh TestEnvironment with the unit "人民医院" and a
 * 1200x900 window, then clears any start-up messages. cleanup destroys the window before the
 * environment whose session it was built on. Tests fill an exam database with useExamMonth, switch
 * to the book with chooseTableMode and fire actions by object name with trigger. A
 * QTimer::singleShot(0) set up before a synchronous trigger runs inside the event loop that the
 * drawing keeps turning, which is how stops, zooms and closes are given mid-run. PDFs are read
 * back with pdftotext -bbox and compared against the same book drawn on a RecordingSurface.
 */
#include "DemoExamData.h"
#include "ExamEngines.h"
#include "ExamFixture.h"
#include "ResultChecks.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "common/Twips.h"
#include "render/ImageSurface.h"
#include "render/PreviewPage.h"
#include "render/PreviewPages.h"
#include "render/PrinterSurface.h"
#include "render/RecordingSurface.h"
#include "render/RegisterBook.h"
#include "shell/DateRangeBox.h"
#include "shell/MainWindow.h"
#include "shell/OutputCommands.h"
#include "shell/RegisterBookOutput.h"
#include "store/ExamDatabase.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <memory>

// Output mode 2 in a real main window: the register book previewed page by page, long
// books drawn as their pages come into view, stopping, commands given meanwhile, the
// PDF with its texts where the layout put them, and a database that cannot be read.

namespace
{
// Samples every other pixel in both directions, a quarter of the image, and returns true at the
// first one darker than mid-grey (qGray < 128). A one-pixel line lying only on odd rows or columns
// can be missed.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// One word as pdftotext reports it. x, y and right are in points: its left edge, its top and its
// right edge.
struct PdfWord {
    int page = 0;
    QString text;
    double x = 0; // points from the page's top-left corner
    double y = 0;
    double right = 0;
};

// pages holds each page's size in points, in document order. words holds every word in reading
// order, each tagged with its page.
struct PdfText {
    QList<QSizeF> pages;
    QList<PdfWord> words;
};

// The words of a PDF with their boxes, as `pdftotext -bbox` finds them.
PdfText readPdfText(const QString& pdf)
{
    // Waits up to 60 seconds. If pdftotext cannot start or prints nothing, the XML reader reaches
    // its end at once and both lists stay empty, so the callers' count checks fail instead of
    // crashing.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    PdfText text;
    QXmlStreamReader xml(process.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            text.pages.append(QSizeF(attributes.value(QLatin1String("width")).toDouble(),
                                     attributes.value(QLatin1String("height")).toDouble()));
        } else if (xml.name() == QLatin1String("word")) {
            PdfWord word;
            // A word element lies inside its page element, which has already been appended. So
            // pages.size() is the word's 1-based page number, the same numbering the recording's
            // sheet uses in the comparison below.
            word.page = int(text.pages.size());
            word.x = attributes.value(QLatin1String("xMin")).toDouble();
            word.y = attributes.value(QLatin1String("yMin")).toDouble();
            word.right = attributes.value(QLatin1String("xMax")).toDouble();
            // readElementText also consumes the word's end element, so the loop resumes after it.
            word.text = xml.readElementText();
            text.words.append(word);
        }
    }
    return text;
}

// The book drawn on a recording of the printer's sheet, page after page.
class RecordedPages final : public RegisterBookPages
{
public:
    // The recording is sized to the printer's sheet, so the reference book is laid out on the same
    // area as the printed one.
    explicit RecordedPages(QSizeF sheet) : surface(sheet.width(), sheet.height()) {}
    DrawingSurface& currentPage() override { return surface; }
    // Each page break starts a new page in the recording, so texts recorded afterwards are
    // attributed to the next sheet.
    void startNewPage(RegisterBookPageStart) override { surface.newPage(); }
    // Never asks for a stop, so the reference book is always drawn to its end.
    bool keepGoing(qint64, int) override { return true; }
    RecordingSurface surface;
};
} // namespace

// Qt Test class; init and cleanup run around every test slot, so each test starts with its own
// environment and window.
class RegisterBookOutputTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initTestApplication(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        env->settings->write(SettingsKeys::Unit, QStringLiteral("人民医院"));
        window = std::make_unique<MainWindow>(*env->session);
        window->startUp();
        window->resize(1200, 900);
        // Start-up messages are dropped, so the tests' checks that no message appeared concern
        // only their own actions.
        env->dialogs.messages.clear();
    }
    void cleanup()
    {
        // The window goes first because it was built on env->session; destroying the environment
        // first would leave the window referring to a session that no longer exists.
        window.reset();
        env.reset();
    }

    void previewsTheBookInLandscapeFromTheToolbar()
    {
        useExamMonth(60);
        chooseTableMode();
        window->toolbarAction(QStringLiteral("view"))->trigger();
        QVERIFY(env->dialogs.messages.isEmpty());
        // The book switches the printer to landscape; the default report output is portrait (see
        // tst_mainwindow).
        QCOMPARE(window->printer().pageLayout().orientation(), QPageLayout::Landscape);

        PreviewPages& pages = window->previewPages();
        const int count = pages.count();
        QVERIFY(count >= 2);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("登记簿共 %1 页，60 条记录").arg(count));
        const QSizeF sheet = PrinterSurface::sheetSize(window->printer());
        QVERIFY(sheet.width() > sheet.height());
        // Preview pages are stacked from a top of 100 twips. Each page takes 0.75 of the sheet
        // height at this zoom plus a gap of 283.5 twips, so for count pages the next free top is
        // 100 + count × (0.75h + 283.5), where h is the sheet height in twips.
        QCOMPARE(pages.nextPageTop(), 100 + count * (0.75 * sheet.height() + 283.5));
        // Drawing happens after the trigger returns, for pages in view, so the check polls until
        // page 1 reports being drawn.
        QTRY_VERIFY(pages.page(1) && pages.page(1)->isDrawn()); // in view: drawn
        QCOMPARE(pages.page(1)->size(),
                 QSize(twipsToPixels(0.75 * sheet.width()), twipsToPixels(0.75 * sheet.height())));
        QVERIFY(hasInk(pages.page(1)->surface()->image()));
        QVERIFY(pages.page(2));
        // Page 2's window top is one step below page 1: 100 + 0.75h + 283.5, converted to pixels.
        QCOMPARE(pages.page(2)->parentWidget()->pos().y(),
                 twipsToPixels(100 + 0.75 * sheet.height() + 283.5));
        QVERIFY(window->closePreviewButton()->isVisible());
        QVERIFY(!window->registerBook().progressBar()->isVisible());
        // The report's menu states belong to the report.
        QVERIFY(action("review")->isEnabled() && action("design")->isEnabled());
    }

    // 900 rows give a book of more than 30 pages. At 25 % zoom the pages are expected to get
    // windows only near the view.
    void aLongBookKeepsOnlyThePagesNearTheView()
    {
        useExamMonth(900);
        chooseTableMode();
        trigger("zoom25");
        PreviewPages& pages = window->previewPages();
        const int count = pages.count();
        QVERIFY(count > 30);
        QMdiArea* area = window->clientArea();
        // Even at the top of the book, the last page is expected to have a window while the middle
        // one has none, with at most 8 subwindows in all.
        QTRY_VERIFY(pages.page(count) != nullptr);
        QVERIFY(area->subWindowList().size() <= 8);
        QVERIFY(!pages.page(count / 2));

        // Scrolled to the end: the last pages get windows, at their places, and draw.
        QScrollBar* scroll = area->verticalScrollBar();
        // The step between page tops at 25 % zoom: a quarter of the sheet height plus the
        // 283.5-twip gap.
        const double step = 0.25 * PrinterSurface::sheetSize(window->printer()).height() + 283.5;
        // The scroll range must reach at least the last page's top less one viewport height;
        // otherwise the end of the book could not be scrolled to.
        QVERIFY(scroll->maximum() >= twipsToPixels(100 + (count - 1) * step) - area->viewport()->height());
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(pages.page(count - 1) != nullptr);
        QVERIFY(area->subWindowList().size() <= 8);
        QVERIFY(pages.page(1)); // the first page keeps the scroll range
        for (const int number : {count - 1, count}) {
            PreviewPage* page = pages.page(number);
            QCOMPARE(page->parentWidget()->pos().y(),
                     twipsToPixels(100 + (number - 1) * step) - scroll->value());
            QVERIFY(hasInk(page->surface()->image()));
        }
        // Back in the middle: the pages there come back, those at the end go.
        scroll->setValue(twipsToPixels(100 + (count / 2 - 1) * step));
        QTRY_VERIFY(pages.page(count / 2) != nullptr);
        // Pages near the end lose their windows once the view has moved away from them.
        QTRY_VERIFY(!pages.page(count - 2));
        QVERIFY(hasInk(pages.page(count / 2)->surface()->image()));

        trigger("closeview");
        // Closing the preview removes every page and every subwindow.
        QCOMPARE(pages.count(), 0);
        QVERIFY(area->subWindowList().isEmpty());
    }

    // The query window is maximized while it is open; preview pages still lie at their
    // places, one under the other, and the client area scrolls to the last of them.
    void previewPagesKeepTheirPlacesBesideTheMaximizedQueryWindow()
    {
        useExamMonth(200);
        trigger("query");
        QMdiSubWindow* query = window->findChild<QMdiSubWindow*>(QStringLiteral("sqlformWindow"));
        // The query window opens maximized, and the preview is then opened beside it.
        QVERIFY(query && query->isMaximized());
        chooseTableMode();
        window->toolbarAction(QStringLiteral("view"))->trigger();
        PreviewPages& pages = window->previewPages();
        const int count = pages.count();
        QVERIFY(count >= 3);
        QTRY_VERIFY(pages.page(1) && pages.page(2));
        QMdiArea* area = window->clientArea();
        const double step = 0.75 * PrinterSurface::sheetSize(window->printer()).height() + 283.5;
        for (const int number : {1, 2}) {
            QMdiSubWindow* page = qobject_cast<QMdiSubWindow*>(pages.page(number)->parentWidget());
            // Preview pages are expected to stay unmaximized and in their stacked positions
            // although a maximized sibling is in the same area.
            QVERIFY(!page->isMaximized());
            QCOMPARE(page->pos().y(),
                     twipsToPixels(100 + (number - 1) * step) - area->verticalScrollBar()->value());
        }
        // Opening the preview leaves the query window maximized.
        QVERIFY(query->isMaximized());
        QScrollBar* scroll = area->verticalScrollBar();
        // The scroll range follows the pages as the preview places them.
        QTRY_VERIFY(scroll->maximum() >=
                    twipsToPixels(100 + (count - 1) * step) - area->viewport()->height());
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(pages.page(count) != nullptr);
        QCOMPARE(pages.page(count)->parentWidget()->pos().y(),
                 twipsToPixels(100 + (count - 1) * step) - scroll->value());
    }

    void theStopButtonEndsALongPreview()
    {
        // 3000 rows make a book long enough for the timer below to fire while pages are still
        // being produced.
        useExamMonth(3000);
        chooseTableMode();
        RegisterBookOutput& book = window->registerBook();
        QString shownWhileDrawing;
        // Runs inside the preview's own event processing. It records the progress text, requires
        // the stop button to be shown and clicks it, all before trigger() returns.
        QTimer::singleShot(0, this, [&] {
            shownWhileDrawing = book.progressBar()->isVisible() ? book.progressBar()->text() : QString();
            QVERIFY(book.stopButton()->isVisible());
            QTest::mouseClick(book.stopButton(), Qt::LeftButton);
        });
        trigger("printpreview");
        QVERIFY2(shownWhileDrawing.startsWith(QStringLiteral("正在生成登记簿预览：第 ")),
                 qPrintable(shownWhileDrawing));
        const int count = window->previewPages().count();
        QVERIFY(count >= 1);
        QVERIFY(count < 100); // the whole book has 300
        QVERIFY(window->statusBar()->currentMessage().startsWith(
            QStringLiteral("登记簿预览已停止：已生成 %1 页").arg(count)));
        QVERIFY(!book.progressBar()->isVisible() && !book.stopButton()->isVisible());
        // The pages produced before the stop stay in the preview, and the first one still gets
        // drawn.
        QTRY_VERIFY(window->previewPages().page(1) && window->previewPages().page(1)->isDrawn());
    }

    void aCommandGivenWhileDrawingWaitsForTheStop()
    {
        useExamMonth(1500);
        chooseTableMode();
        // zoom50 is given while the preview at 75 % is still producing pages. It first stops that
        // run, then takes effect as a run of its own.
        QTimer::singleShot(0, this, [&] { trigger("zoom50"); });
        trigger("printpreview"); // at 75 %
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("登记簿预览已停止")));
        // Then the zoom runs on its own: the whole book at 50 %.
        QTRY_VERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("登记簿共 ")));
        QCOMPARE(window->output().ratio(), 0.5f);
        QVERIFY(action("zoom50")->isChecked());
        QTRY_VERIFY(window->previewPages().page(1));
        // At 50 % a page is half the sheet width, in pixels.
        QCOMPARE(window->previewPages().page(1)->width(),
                 twipsToPixels(0.5 * PrinterSurface::sheetSize(window->printer()).width()));

        // closeview given mid-run: once the run stops, no page and no subwindow may remain.
        QTimer::singleShot(0, this, [&] { trigger("closeview"); });
        trigger("printpreview");
        QTRY_COMPARE(window->previewPages().count(), 0);
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
    }

    void printingGetsEveryPageAndLetsNothingStopIt()
    {
        useExamMonth(1500);
        chooseTableMode();
        const QString pdf = env->path(QStringLiteral("printed.pdf"));
        window->printer().setOutputFormat(QPrinter::PdfFormat);
        window->printer().setOutputFileName(pdf);
        RegisterBookOutput& book = window->registerBook();
        QString shownWhileDrawing;
        // Starts as true, so the !stopOffered check passes only if the timer did run and saw the
        // stop button hidden.
        bool stopOffered = true;
        // Given while the sheets go out: the preview waits until the last one has.
        QTimer::singleShot(0, this, [&] {
            shownWhileDrawing = book.progressBar()->isVisible() ? book.progressBar()->text() : QString();
            stopOffered = book.stopButton()->isVisible();
            // Both a stop request and a new preview are given while printing. Printing is expected
            // to ignore the stop and finish every sheet, and the preview then runs after it.
            window->output().requestStop();
            trigger("printpreview");
        });
        trigger("print");
        QVERIFY2(shownWhileDrawing.startsWith(QStringLiteral("正在打印登记簿：第 ")),
                 qPrintable(shownWhileDrawing));
        QVERIFY(!stopOffered);
        QVERIFY(env->dialogs.messages.isEmpty());
        const QString printed = window->statusBar()->currentMessage();
        QVERIFY2(printed.endsWith(QStringLiteral("页，1500 条记录")), qPrintable(printed));
        // The page count is taken from the PDF the printer actually wrote, and the status line
        // must name the same number.
        const int sheets = int(readPdfText(pdf).pages.size());
        QCOMPARE(printed, QStringLiteral("登记簿共 %1 页，1500 条记录").arg(sheets));
        // The ratio stays at 1.0 after printing, so the preview that follows draws at full size.
        QCOMPARE(window->output().ratio(), 1.0f);
        QVERIFY(!window->output().isPrinting());

        // Then the preview runs on its own at full size, the whole book again.
        QTRY_VERIFY(window->previewPages().count() == sheets && window->previewPages().page(1));
        QTRY_COMPARE(window->statusBar()->currentMessage(), printed);
    }

    void closingTheWindowStopsAPreviewAndLeavesNoPage()
    {
        useExamMonth(3000);
        chooseTableMode();
        QTimer::singleShot(0, this, [&] { window->close(); });
        trigger("printpreview");
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("登记簿预览已停止")));
        QCOMPARE(window->previewPages().count(), 0);
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
    }

    void thePdfHoldsEveryPageWithItsTextsWhereTheLayoutPutsThem()
    {
        const QString database = useExamMonth(60);
        chooseTableMode();
        const QString pdf = env->path(QStringLiteral("登记簿.pdf"));
        // The test dialogs hand this name back to the save-file request that exportpdf makes.
        env->dialogs.fileNames.enqueue(pdf);
        trigger("exportpdf");
        QVERIFY(env->dialogs.messages.isEmpty());
        QCOMPARE(window->output().ratio(), 1.0f);

        // The reference: the same book recorded on the printer's sheet at full size.
        auto exam = ExamDatabase::open(database);
        VERIFY_SUCCEEDS(exam);
        RecordedPages recorded(PrinterSurface::sheetSize(window->printer()));
        const auto book =
            printRegisterBook((*exam)->records(), recorded, {1, QStringLiteral("人民医院"), std::nullopt});
        VERIFY_SUCCEEDS(book);

        const PdfText text = readPdfText(pdf);
        // The PDF must have as many pages as the reference book reports.
        QCOMPARE(text.pages.size(), book->pages);
        for (const QSizeF& page : text.pages)
            QVERIFY(qAbs(page.width() - 841.89) < 1 && qAbs(page.height() - 595.28) < 1); // A4 landscape
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已导出PDF：%1").arg(pdf));

        // Every one-word text of the recording is in the PDF, on its page, where it was
        // drawn (twips are 1/20 point); the glyph box's top lies a fixed distance below
        // the line's top for each font size.
        QMap<double, double> lineTopToGlyphTop;
        int checked = 0;
        // Each recorded text is compared with one word of the PDF. Texts containing an ASCII or
        // ideographic space are skipped, because pdftotext splits them into several words.
        for (const RecordingSurface::Item& item : recorded.surface.texts()) {
            if (item.text.contains(QLatin1Char(' ')) || item.text.contains(QChar(0x3000)))
                continue;
            const auto found = std::find_if(text.words.begin(), text.words.end(), [&](const PdfWord& word) {
                // The match needs the same page and text, an x within 0.6 pt of the recorded x,
                // and a y within one font size. The looser y allows for the recorded y being the
                // line's top while pdftotext gives the glyph box's top.
                return word.page == item.sheet && word.text == item.text &&
                       qAbs(word.x - item.x / 20) < 0.6 && qAbs(word.y - item.y / 20) < item.fontSize;
            });
            QVERIFY2(found != text.words.end(),
                     qPrintable(QStringLiteral("%1 on page %2").arg(item.text).arg(item.sheet)));
            const double offset = found->y - item.y / 20;
            // The key separates bold from regular text by sign, so 9 pt bold is −9 and 9 pt
            // regular is 9. The first text of each key fixes its offset, and every later text with
            // that key must agree within 0.6 pt.
            const double size = item.fontSize * (item.bold ? -1 : 1);
            if (!lineTopToGlyphTop.contains(size))
                lineTopToGlyphTop[size] = offset;
            QVERIFY(qAbs(offset - lineTopToGlyphTop[size]) < 0.6);
            ++checked;
        }
        // More than 8 checked texts for each of the 60 rows.
        QVERIFY(checked > 60 * 8);
        // The unit name is expected exactly once per page.
        const auto titles = std::count_if(text.words.begin(), text.words.end(), [](const PdfWord& word) {
            return word.text == QStringLiteral("人民医院");
        });
        QCOMPARE(int(titles), book->pages);
    }

    // 日期范围内 makes the book of the toolbar's range: its rows only, in stored order, and
    // a PDF named by the range; 全部 brings every exam back.
    void aBookOfTheDateRangeHoldsItsRowsOnly()
    {
        const QString database = useExamMonth(60);
        window->dateRange()->endBox()->setText(QStringLiteral("2002年06月09日"));
        window->dateRange()->beginBox()->setText(QStringLiteral("2002年06月01日"));
        // Switches to the book of the date range, and the mode label says so.
        trigger("bookInRange");
        QCOMPARE(window->output().mode(), OutputMode::RegisterBook);
        QCOMPARE(child<QLabel>(window.get(), "outputMode")->text(),
                 QStringLiteral("输出：登记簿（日期范围内）"));
        env->dialogs.fileNames.enqueue(env->path(QStringLiteral("range.pdf")));
        trigger("exportpdf");
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
        // For a range, the suggested file name holds the begin and end dates as yyyyMMdd joined by
        // a hyphen: 2002-06-01 to 2002-06-09 gives 登记簿_20020601-20020609.pdf.
        QCOMPARE(QFileInfo(env->dialogs.fileRequests.last().startPath).fileName(),
                 QStringLiteral("登记簿_20020601-20020609.pdf"));

        // The exam numbers of the range's rows, in stored order, against the PDF's words.
        auto exam = ExamDatabase::open(database);
        VERIFY_SUCCEEDS(exam);
        QStringList inRange;
        QStringList outside;
        TableCursor& rows = (*exam)->records();
        // Walks the rows in stored order, sorting each exam number into inside or outside the
        // range, both ends included.
        VERIFY_SUCCEEDS(rows.moveFirst());
        while (!rows.atEnd()) {
            const QDate visit = rows.value(ExamColumns::ExamDate).toDate();
            const QString number = rows.value(ExamColumns::ExamNo).toString();
            (visit >= QDate(2002, 6, 1) && visit <= QDate(2002, 6, 9) ? inRange : outside).append(number);
            VERIFY_SUCCEEDS(rows.moveNext());
        }
        // Both lists must be non-empty, or the comparison below could not show that rows outside
        // the range are left out.
        QVERIFY(!inRange.isEmpty() && !outside.isEmpty());
        const PdfText text = readPdfText(env->path(QStringLiteral("range.pdf")));
        // The numbers are centred in their column; ages and fees are other columns.
        const auto first = std::find_if(text.words.cbegin(), text.words.cend(),
                                        [&](const PdfWord& word) { return word.text == inRange.first(); });
        QVERIFY(first != text.words.cend());
        // The centre of the first in-range number marks the exam-number column. A word counts as a
        // number if its centre is within 3 pt of that centre and it lies no higher than the first
        // number, which leaves out the heading.
        const double column = (first->x + first->right) / 2;
        QStringList numbers;
        for (const PdfWord& word : text.words)
            if (qAbs((word.x + word.right) / 2 - column) < 3 && word.y > first->y - 1)
                numbers.append(word.text);
        // Equality checks three things at once: every in-range number is present, none from
        // outside the range is, and the stored order is kept.
        QCOMPARE(numbers, inRange);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("已导出PDF：%1").arg(env->path(QStringLiteral("range.pdf"))));

        trigger("bookAll");
        QCOMPARE(child<QLabel>(window.get(), "outputMode")->text(), QStringLiteral("输出：登记簿"));
        // No file name is queued this time, so the save request is cancelled; only the suggested
        // name is checked.
        trigger("exportpdf"); // the dialog is cancelled
        // For the whole book the suggested name carries a single date.
        QCOMPARE(QFileInfo(env->dialogs.fileRequests.last().startPath).fileName(),
                 QStringLiteral("登记簿_20020609.pdf"));
    }

    // An impression longer than a page goes on over the next pages of the PDF, every item
    // of it there and in order, and no text of the column reaches its rule.
    void aRowLongerThanAPageKeepsAllItsTextInThePdf()
    {
        const QString database = newExamDatabase(env->folder, QStringLiteral("exam.mdb"));
        QString impression;
        // Forty numbered items, each ending in CR LF, build an impression far longer than one
        // page's column.
        for (int item = 1; item <= 40; ++item)
            impression +=
                QStringLiteral("%1.肝内可见多个低回声结节，较大者约2.1×1.8cm，占肝体积约15%）。\r\n")
                    .arg(item);
        QVERIFY(impression.size() > 1500);
        // A single row, exam 1, holding the long impression.
        writeExamRows(database, {{{ExamColumns::ExamNo, 1},
                                  {ExamColumns::Name, QStringLiteral("张三")},
                                  {ExamColumns::ExamDate, QDate(2002, 6, 9)},
                                  {ExamColumns::Impression, impression}}});
        env->settings->write(SettingsKeys::ExamDatabase, database);
        chooseTableMode();
        const QString pdf = env->path(QStringLiteral("登记簿.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        trigger("exportpdf");
        QVERIFY(env->dialogs.messages.isEmpty());

        // The column edges and the table's bottom are read from a RegisterBook that has drawn its
        // heading on a throwaway recording of the sheet's size. The edges are in twips, so
        // dividing by 20 gives points.
        RecordingSurface probe(PrinterSurface::sheetSize(window->printer()).width(),
                               PrinterSurface::sheetSize(window->printer()).height());
        RegisterBook book({1, QStringLiteral("人民医院"), std::nullopt});
        book.drawBookHeading(probe);
        const double left = book.columnEdge(6) / 20;
        const double rule = book.columnEdge(7) / 20;
        const PdfText text = readPdfText(pdf);
        QVERIFY(text.pages.size() >= 3);
        QString column;
        for (const PdfWord& word : text.words) {
            // The column's words below the heading band.
            if (word.x < left || word.x >= rule || word.y * 20 < book.tableBottom())
                continue;
            // No word of the column may reach past its right rule.
            QVERIFY2(word.right < rule, qPrintable(word.text));
            column += word.text;
        }
        // pdftotext keeps no line breaks, so the expected text is the impression with CR and LF
        // removed. The words, joined with nothing between them, must give it back whole and in
        // order.
        QString expected = impression;
        expected.remove(u'\r');
        expected.remove(u'\n');
        QCOMPARE(column, expected);
    }

    void anUnreadableDatabaseIsToldAndDrawsNoPage()
    {
        // With an exam database on a server there is no file path to make missing, so the test is
        // skipped there.
        if (onServer())
            QSKIP("a missing file; a server that cannot be reached is told by the same path");
        env->settings->write(SettingsKeys::ExamDatabase, env->path(QStringLiteral("没有.mdb")));
        chooseTableMode();
        trigger("printpreview");
        // Exactly one warning. It joins the reason and the detail with a carriage return.
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(
            env->dialogs.messages[0].text.startsWith(QStringLiteral("无法生成登记簿：\r数据库文件不存在")));
        QCOMPARE(env->dialogs.messages[0].icon, UserDialogs::Icon::Warning);
        QCOMPARE(window->previewPages().count(), 0);
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
        // The close-preview button must end up hidden, since no preview was opened.
        QTRY_VERIFY(!window->closePreviewButton()->isVisible());

        // Nor a PDF: one message, and no file.
        env->dialogs.messages.clear();
        const QString pdf = env->path(QStringLiteral("book.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        trigger("exportpdf");
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages[0].text.startsWith(QStringLiteral("无法生成登记簿：")));
        QVERIFY(!QFile::exists(pdf));
        // A failed export leaves neither the PDF nor any hidden .echo-* file in the environment
        // folder.
        QCOMPARE(
            QDir(env->path(QString())).entryList({QStringLiteral(".echo-*")}, QDir::Hidden | QDir::Files),
            QStringList());
    }

    // The PDF's disk fills up half-way: the drawing stops there, the message names the file
    // and the full disk, and neither the file nor a part of it is left.
    void aFullDiskStopsThePdfAndSaysSo()
    {
        // A 256 KB file system that a 3000-row book cannot fit on; the test is skipped where one
        // cannot be mounted.
        SmallFileSystem disk(QStringLiteral("256k"));
        if (!disk.isMounted())
            QSKIP("cannot mount a small file system here");
        useExamMonth(3000);
        chooseTableMode();
        const QString pdf = disk.path(QStringLiteral("登记簿.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        trigger("exportpdf");
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages[0].text;
        // The message starts with the unfinished-book reason, then the write failure, then the
        // PDF's full path, each joined by a carriage return, and ends by naming the full disk.
        QVERIFY2(message.startsWith(QStringLiteral("登记簿没有完成：\r无法写入 PDF 文件：\r") + pdf),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("磁盘已满")), qPrintable(message));
        // Hidden files are listed too, so no partial or temporary file may remain on the small
        // disk.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Stopped at the full disk, not after drawing the rest of the book.
        QVERIFY2(!window->statusBar()->currentMessage().startsWith(QStringLiteral("登记簿共")),
                 qPrintable(window->statusBar()->currentMessage()));
    }

private:
    // A month of generated examinations (long findings, null optional cells among them).
    QString useExamMonth(int rows)
    {
        const QString path = newExamDatabase(env->folder, QStringLiteral("exam.mdb"));
        // The rows are spread from 2002-05-10 to 2002-06-09. qFatal is used because QVERIFY cannot
        // be used in a function that returns a QString, and a test without its database could
        // check nothing.
        if (!fillExamDatabase(path, {rows, QDate(2002, 5, 10), QDate(2002, 6, 9), 7}))
            qFatal("cannot write the exam database");
        env->settings->write(SettingsKeys::ExamDatabase, path);
        return path;
    }
    void chooseTableMode() const
    {
        // Triggers each action of viewModeMenu whose data is "table". A failing QVERIFY or
        // QCOMPARE here returns only from this helper, so the calling test goes on, and its later
        // checks fail.
        auto* modes = window->findChild<QMenu*>(QStringLiteral("viewModeMenu"));
        QVERIFY(modes);
        for (QAction* mode : modes->actions())
            if (mode->data() == QStringLiteral("table"))
                mode->trigger();
        QCOMPARE(window->output().mode(), OutputMode::RegisterBook);
    }
    // Finds an action of the window by object name; null when there is none.
    QAction* action(const char* name) const { return window->findChild<QAction*>(QLatin1String(name)); }
    void trigger(const char* name) const
    {
        // The action's name is the failure message, so a missing action is named in the test log.
        QAction* item = action(name);
        QVERIFY2(item, name);
        item->trigger();
    }

    // Declared before window, so even default destruction would take the window down first;
    // cleanup() also resets both in that order.
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> window;
};

int main(int argc, char** argv)
{
    // Builds the QApplication itself instead of using QTEST_MAIN, hands the single test object to
    // runOnBothEngines with the command line, and returns that function's result as the exit code.
    QApplication app(argc, argv);
    RegisterBookOutputTest test;
    return runOnBothEngines(argc, argv, test);
}
#include "tst_registerbookoutput.moc"
