/*
 * Draws the register book either straight onto the printer or as preview pages that are laid out
 * first and painted only when shown. draw() opens the exam database, narrows the rows to the
 * toolbar's date range when one is in force, shows the status line's progress bar and stop button,
 * then hands a RegisterBookPages to printRegisterBook. PrinterPages turns each page break into a
 * new printer sheet. PreviewBookPages measures pages on a MeasuringSurface and records where each
 * starts in a BookSource, which the preview's draw callback holds to paint any page later. Both
 * page kinds call keepGoing after each row, which runs window events at most every 30 ms and
 * decides whether to go on.
 */
#include "shell/RegisterBookOutput.h"

#include "render/DrawingSurface.h"
#include "render/ImageSurface.h"
#include "render/MeasuringSurface.h"
#include "render/PreviewPages.h"
#include "render/RegisterBook.h"
#include "shared/Session.h"
#include "shell/MainWindow.h"
#include "shell/OutputCommands.h"
#include "store/ExamDatabase.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

// What a preview draws its pages from once the layout pass has found where each page
// starts: the exam database, held open while the pages are shown.
class RegisterBookOutput::BookSource final
{
public:
    // Owning the opened database keeps both cursors usable for as long as the source lives, which
    // can be well after draw() returns; the window is held as a QPointer so that once it is gone a
    // failed page only skips the status message.
    BookSource(std::unique_ptr<ExamDatabase> exam, TableCursor pageRows, RegisterBookOptions options,
               QPointer<MainWindow> window)
        : m_exam(std::move(exam)), m_pageRows(std::move(pageRows)), m_options(std::move(options)),
          m_window(std::move(window))
    {
    }

    // The cursor of the layout pass.
    TableCursor& rows() { return m_exam->records(); }
    // Starts are appended in page order, so entry n-1 is where page n begins; after k page breaks
    // there are k+1 entries, counting the one page 1 starts with.
    void addPage(RegisterBookPageStart start) { m_pageStarts.append(start); }

    // Page `number` (counted from 1) is drawn from its own start up to the next page's start; the
    // last page gets a default-constructed start instead. With starts [s1, s2, s3], page 2 draws
    // from s2 to s3 and page 3 from s3 to {}.
    void drawPage(int number, ImageSurface& surface)
    {
        // A page below 1, or one the layout pass has not reached yet, leaves the surface
        // untouched.
        if (number < 1 || number > m_pageStarts.size())
            return;
        const RegisterBookPageStart next =
            number < m_pageStarts.size() ? m_pageStarts[number] : RegisterBookPageStart{};
        // Drawing uses m_pageRows rather than the layout cursor, so a page painted during the
        // layout pass's event processing does not move the row the layout has reached.
        const Result<qint64> drawn =
            drawRegisterBookPage(surface, m_pageRows, m_pageStarts[number - 1], next, m_options);
        // Met while scrolling: the status line says it rather than a box on every page.
        if (!drawn && m_window)
            m_window->setStatusText(
                QStringLiteral("登记簿第 %1 页无法显示：%2").arg(number).arg(drawn.error()));
    }

private:
    std::unique_ptr<ExamDatabase> m_exam;
    TableCursor m_pageRows;
    RegisterBookOptions m_options;
    QPointer<MainWindow> m_window;
    QList<RegisterBookPageStart> m_pageStarts{{}}; // page 1 starts with the table's first row
};

// The printer: each page break is a new sheet.
class RegisterBookOutput::PrinterPages final : public RegisterBookPages
{
public:
    PrinterPages(DrawingSurface& printer, RegisterBookOutput& output) : m_printer(printer), m_output(output)
    {
    }
    // Every row of every page lands on the one printer surface; the page start is not kept because
    // printing never goes back to a page.
    DrawingSurface& currentPage() override { return m_printer; }
    void startNewPage(RegisterBookPageStart) override { m_printer.newPage(); }
    bool keepGoing(qint64 rows, int pages) override { return m_output.keepGoing(rows, pages); }

private:
    DrawingSurface& m_printer;
    RegisterBookOutput& m_output;
};

// The preview's layout pass: pages are laid out on a measuring surface, and each page
// break adds a preview page that is drawn when it comes into view.
class RegisterBookOutput::PreviewBookPages final : public RegisterBookPages
{
public:
    // The measuring surface takes the size of the preview pages, so its page breaks fall where the
    // preview pages will.
    PreviewBookPages(QSizeF pageSize, BookSource& source, PreviewPages& pages, RegisterBookOutput& output)
        : m_layout(pageSize.width(), pageSize.height()), m_source(source), m_pages(pages), m_output(output)
    {
    }
    DrawingSurface& currentPage() override { return m_layout; }
    // Each break keeps the recorded starts and the preview pages in step: draw() adds preview page
    // 1 before layout begins and BookSource starts with page 1's start, so preview page n always
    // matches start n.
    void startNewPage(RegisterBookPageStart start) override
    {
        m_layout.newPage();
        m_source.addPage(start);
        m_pages.addPreviewPage();
    }
    bool keepGoing(qint64 rows, int pages) override { return m_output.keepGoing(rows, pages); }

private:
    MeasuringSurface m_layout;
    BookSource& m_source;
    PreviewPages& m_pages;
    RegisterBookOutput& m_output;
};

// Both widgets stay hidden until draw() runs; the stop button only sets the output commands'
// request, which keepGoing reads after each row.
RegisterBookOutput::RegisterBookOutput(MainWindow& window, Session& session, OutputCommands& output,
                                       PreviewPages& pages)
    : QObject(&window), m_window(window), m_session(session), m_output(output), m_pages(pages),
      m_progress(new QProgressBar), m_stop(new QPushButton(QStringLiteral("停止")))
{
    m_progress->setObjectName(QStringLiteral("bookProgress"));
    m_progress->setMaximumWidth(360);
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_stop->setObjectName(QStringLiteral("stopBook"));
    m_stop->setToolTip(QStringLiteral("停止生成登记簿预览"));
    m_stop->hide();
    window.statusBar()->addPermanentWidget(m_progress);
    window.statusBar()->addPermanentWidget(m_stop);
    connect(m_stop, &QPushButton::clicked, &m_output, &OutputCommands::requestStop);
}

Result<> RegisterBookOutput::draw()
{
    Result<std::unique_ptr<ExamDatabase>> opened = openExamDatabase(m_session.settings());
    // The preview draws its pages with a cursor of their own.
    Result<TableCursor> pageRows =
        opened ? TableCursor::open((*opened)->database(), ExamColumns::Table) : failure(opened.error());
    // Each step passes the first failure on: when opening fails, pageRows and total carry that
    // error, so one check covers all three.
    const Result<qint64> total = pageRows ? (*opened)->records().rowCount() : failure(pageRows.error());
    if (!total) {
        m_pages.closePreviewPages();
        return failure(QStringLiteral("无法生成登记簿：\r%1").arg(total.error()));
    }
    std::unique_ptr<ExamDatabase> exam = std::move(*opened);
    RegisterBookOptions options{m_output.ratio(), m_window.unitName(), std::nullopt};
    // The row count the progress bar runs up to and the stopped message reports; with no date
    // range it is the whole table and onlyRows stays unset.
    qint64 rowsInBook = *total;
    if (const std::optional<std::pair<QDate, QDate>> dates = m_output.bookDates()) {
        const auto [from, to] = *dates;
        // An open end in the toolbar's range is refused rather than read as "no limit".
        if (!from.isValid() || !to.isValid()) {
            m_pages.closePreviewPages();
            return failure(QStringLiteral("无法生成登记簿：工具栏的起止日期不完整。"));
        }
        // Only the bookmarks of rows whose exam date lies from `from` to `to` are drawn; their
        // count replaces the table's.
        Result<QList<qint64>> rows =
            exam->database().bookmarksInDateRange(ExamColumns::Table, ExamColumns::ExamDate, from, to);
        if (!rows) {
            m_pages.closePreviewPages();
            return failure(QStringLiteral("无法生成登记簿：\r%1").arg(rows.error()));
        }
        rowsInBook = rows->size();
        options.onlyRows = std::move(*rows);
    }
    const bool printing = m_output.isPrinting();
    // QProgressBar counts in int, so a larger book is clamped: 3,000,000,000 rows give a maximum
    // of 2147483647, and keepGoing clamps its value to the same maximum.
    m_progress->setRange(0, int(std::min<qint64>(rowsInBook, std::numeric_limits<int>::max())));
    m_progress->setValue(0);
    m_progressText = printing ? QStringLiteral("正在打印登记簿：第 %1 页")
                              : QStringLiteral("正在生成登记簿预览：第 %1 页");
    m_progress->setFormat(m_progressText.arg(1));
    m_progress->show();
    // Stop is offered only for a preview, since keepGoing ignores it while printing.
    m_stop->setVisible(!printing);
    // Started here so the first event pass comes about 30 ms into the drawing.
    m_sinceEvents.start();

    Result<RegisterBookSummary> book;
    if (printing) {
        // chooseOutputSurface must run first: it is what makes the printer the surface
        // outputSurface() returns.
        m_output.chooseOutputSurface();
        DrawingSurface* printer = m_output.outputSurface();
        if (!printer)
            return failure(QStringLiteral("无法生成登记簿：没有可用的打印机。"));
        PrinterPages pages(*printer, *this);
        book = printRegisterBook(exam->records(), pages, options);
    } else {
        // A shared_ptr because the callback given to drawPagesOnDemand keeps a copy: the database,
        // its cursors and the page starts outlive this call for as long as the preview keeps that
        // callback.
        auto source = std::make_shared<BookSource>(std::move(exam), std::move(*pageRows), options,
                                                   QPointer<MainWindow>(&m_window));
        // Earlier pages go before the new callback and page 1 are set, so page 1 pairs with
        // BookSource's first start.
        m_pages.closePreviewPages();
        m_pages.drawPagesOnDemand(
            [source](int number, ImageSurface& surface) { source->drawPage(number, surface); });
        m_pages.addPreviewPage();
        PreviewBookPages pages(m_pages.nextPageSize(), *source, m_pages, *this);
        book = printRegisterBook(source->rows(), pages, options);
    }
    m_progress->hide();
    m_stop->hide();
    // A failure keepGoing recorded, such as a full disk, outweighs the renderer's own result,
    // which only saw keepGoing return false; exchange empties it for the next drawing.
    if (!m_outputFailure.isEmpty())
        book = failure(std::exchange(m_outputFailure, {}));
    if (!book)
        return failure(QStringLiteral("登记簿没有完成：\r%1").arg(book.error()));
    // A stopped preview names the rows reached against the rows in the book, e.g. 12 pages, 480 /
    // 2000 records.
    if (book->stopped)
        m_window.setStatusText(QStringLiteral("登记簿预览已停止：已生成 %1 页（%2 / %3 条记录）")
                                   .arg(book->pages)
                                   .arg(book->rows)
                                   .arg(rowsInBook));
    else
        m_window.setStatusText(QStringLiteral("登记簿共 %1 页，%2 条记录").arg(book->pages).arg(book->rows));
    return {};
}

// Called after each row with the rows and pages done so far; false ends the drawing.
bool RegisterBookOutput::keepGoing(qint64 rows, int pages)
{
    // Between passes a call costs only a timer read; progress, the disk check and window events
    // come at most every 30 ms.
    if (m_sinceEvents.elapsed() >= 30) {
        // A PDF whose disk is full is given up at once: no page after it would be kept.
        if (Result<> room = m_output.checkOutputRoom(); !room) {
            m_outputFailure = room.error();
            return false;
        }
        m_progress->setValue(int(std::min<qint64>(rows, m_progress->maximum())));
        m_progress->setFormat(m_progressText.arg(pages));
        // Lets the stop button's click and the preview's on-demand page drawing run in the middle
        // of the drawing.
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
    // Printing always runs to the end; a preview runs until stop has been requested.
    return m_output.isPrinting() || !m_output.stopRequested();
}
