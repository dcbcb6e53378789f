/*
 * Carries out the output commands of the menus and toolbar: it draws the exam in hand's report or
 * the register book on the preview pages, a printer or a PDF file. The mode, book scope and zoom
 * ratio are shared by all commands, and printing reuses the preview drawing path, with
 * `m_printing` switching the drawing from a preview page to the printer's surface. A command that
 * arrives while the register book is being drawn is kept, a stop is requested, and the command is
 * re-run from the event loop once the drawing has returned. Report commands first have the
 * pictures fetched, then run again with `m_picturesFetched` set.
 */
#include "shell/OutputCommands.h"

#include "common/PictureFetching.h"
#include "render/DrawingSurface.h"
#include "render/ImageSurface.h"
#include "render/PdfFileName.h"
#include "render/PictureCheck.h"
#include "render/PreviewPage.h"
#include "render/PreviewPages.h"
#include "render/PrinterSurface.h"
#include "shared/Clock.h"
#include "shared/FileReplacement.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "shell/DateRangeBox.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStorageInfo>
#include <QToolButton>

namespace
{
// A complete PDF ends with its end-of-file marker (and perhaps a line break).
bool endsLikePdf(const QString& path)
{
    // Only the last 16 bytes are read; a file that cannot be opened or is shorter than 16 bytes
    // counts as not a PDF. `trimmed` drops the trailing line break before the marker is compared.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    file.seek(file.size() - 16);
    return file.readAll().trimmed().endsWith("%%EOF");
}

// Less room than this on the PDF's disk is a full disk: the PDF writer's last write has
// failed (it does not say so) or the next one will.
constexpr qint64 LeastPdfRoom = 64 * 1024;

// A path whose volume cannot be read gives an invalid `QStorageInfo`, which counts as not full.
bool pdfDiskFull(const QString& path)
{
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() && disk.bytesAvailable() < LeastPdfRoom;
}

// Lines of the message are separated by '\r'; an empty cause leaves the message at the path alone.
QString pdfWriteFailure(const QString& path, const QString& cause)
{
    QString text = QStringLiteral("无法写入 PDF 文件：\r%1").arg(QDir::toNativeSeparators(path));
    if (!cause.isEmpty())
        text += QLatin1Char('\r') + cause;
    return text;
}
} // namespace

// The menu item and its toolbar button (preview, print, close) are connected to the same slot, so
// both behave identically.
OutputCommands::OutputCommands(MainWindow& window, const OutputActions& actions, Session& session,
                               QPrinter& printer, PreviewPages& pages)
    : QObject(&window), m_window(window), m_actions(actions), m_session(session), m_printer(printer),
      m_pages(pages)
{
    connect(actions.printPreview, &QAction::triggered, this, &OutputCommands::printPreview);
    connect(actions.viewButton, &QAction::triggered, this, &OutputCommands::printPreview);
    connect(actions.print, &QAction::triggered, this, &OutputCommands::print);
    connect(actions.printButton, &QAction::triggered, this, &OutputCommands::print);
    connect(actions.exportPdf, &QAction::triggered, this, &OutputCommands::exportPdf);
    connect(actions.printSetup, &QAction::triggered, this, &OutputCommands::printSetup);
    connect(actions.review, &QAction::triggered, this, &OutputCommands::reportPreview);
    connect(actions.closeView, &QAction::triggered, this, &OutputCommands::closePreview);
    connect(actions.closeButton, &QToolButton::clicked, this, &OutputCommands::closePreview);
    // Zoom actions and `OutputActions::zoomRatios` are paired by index; each lambda captures its
    // own ratio.
    for (size_t i = 0; i < actions.zoom.size(); ++i) {
        QAction* item = actions.zoom[i];
        connect(item, &QAction::triggered, this,
                [this, item, ratio = OutputActions::zoomRatios[i]] { zoom(item, ratio); });
    }
    connect(actions.reportMode, &QAction::triggered, this, [this] { chooseMode(OutputMode::Report); });
    connect(actions.bookMode, &QAction::triggered, this, [this] { chooseMode(OutputMode::RegisterBook); });
    connect(actions.bookAll, &QAction::triggered, this, [this] { chooseBookScope(BookScope::AllExams); });
    connect(actions.bookInRange, &QAction::triggered, this,
            [this] { chooseBookScope(BookScope::DateRange); });
    // A report preview shows a report no longer in hand.
    connect(&session.exam(), &ExamInHand::replaced, this, [this] {
        // Only a report preview is closed; a register book preview does not depend on the exam in
        // hand and stays.
        if (m_mode == OutputMode::Report && m_pages.count() > 0)
            closePreview();
    });
    // The check marks and the mode label are set once here so they match the starting mode before
    // any command runs.
    showMode();
}

// Only the state and the menu marks change; callers decide whether to redraw.
void OutputCommands::setMode(OutputMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    showMode();
}

// The book scope marks are kept up to date even in report mode, so they show the last scope
// chosen. For example, book mode with `DateRange` gives the label "输出：登记簿（日期范围内）".
void OutputCommands::showMode()
{
    const bool report = m_mode == OutputMode::Report;
    m_actions.reportMode->setChecked(report);
    m_actions.bookMode->setChecked(!report);
    const bool inRange = m_bookScope == BookScope::DateRange;
    m_actions.bookAll->setChecked(!inRange);
    m_actions.bookInRange->setChecked(inRange);
    m_actions.modeLabel->setText(report    ? QStringLiteral("输出：报告")
                                 : inRange ? QStringLiteral("输出：登记簿（日期范围内）")
                                           : QStringLiteral("输出：登记簿"));
}

QString OutputCommands::documentName() const
{
    return m_mode == OutputMode::Report ? QStringLiteral("超声报告") : QStringLiteral("登记簿");
}

// While printing, the target printer (possibly the temporary PDF printer) gets the orientation
// too, because it is not `m_printer` then.
void OutputCommands::setOrientation(QPageLayout::Orientation orientation)
{
    m_printer.setPageOrientation(orientation);
    if (m_printTarget)
        m_printTarget->setPageOrientation(orientation);
}

// The old pages are always closed and one new page is added. When printing, that page is closed
// again, so `m_outputPage` is null and `outputSurface` returns the printer's surface; the screen
// is left without a preview until `printOn` restores it.
void OutputCommands::chooseOutputSurface()
{
    m_pages.closePreviewPages();
    m_pages.addPreviewPage();
    if (m_printing) {
        m_pages.closeNewestPage();
        m_outputPage = nullptr;
    } else {
        m_outputPage = m_pages.newestPage();
    }
}

// Null when not printing and no page was made; the drawing routines then return without drawing.
DrawingSurface* OutputCommands::outputSurface() const
{
    if (m_printing)
        return m_printSurface;
    return m_outputPage ? m_outputPage->surface().get() : nullptr;
}

void OutputCommands::letEventsRun()
{
    // The page repaints; commands wait until the page is finished.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Events are processed during drawing (`letEventsRun`), so the page could be closed meanwhile;
// holding `page` keeps its surface alive until the drawing ends.
void OutputCommands::drawReport(const ReportPageTitles& titles)
{
    chooseOutputSurface();
    // A report longer than one sheet goes on on a second page, as it will on paper.
    m_pages.continueOnNewPages(m_outputPage);
    // The page's surface is held for the whole drawing, and the record is drawn as it
    // stood when the command began.
    const std::shared_ptr<ImageSurface> page = m_outputPage ? m_outputPage->surface() : nullptr;
    DrawingSurface* surface = outputSurface();
    if (!surface)
        return;
    const ReportRecord report = m_session.exam().withPictureFiles(m_session.exam().report());
    drawReportPage(*surface, report, titles, {m_window.subTitle(), m_window.numberLabel()},
                   [this] { letEventsRun(); });
}

// Titles are read at the current zoom ratio; the unit name read here is handed back to the window
// so the caption and later outputs use the latest one.
void OutputCommands::drawReportTitles()
{
    const ReportPageTitles titles = readReportPageTitles(m_session.settings(), m_ratio, true);
    m_window.setUnitName(titles.hospital);
    drawReport(titles);
}

// Each guard re-enters this same method later, so the checks and the drawing always run in this
// order. The review and design items stay disabled until `closePreview` enables them again.
void OutputCommands::reportPreview()
{
    if (waitForRegisterBook([this] { reportPreview(); }))
        return;
    if (fetchPicturesFirst([this] { reportPreview(); }))
        return;
    setMode(OutputMode::Report);
    setOrientation(QPageLayout::Portrait);
    drawReportTitles();
    m_actions.closeView->setEnabled(true);
    m_actions.review->setEnabled(false);
    m_actions.design->setEnabled(false);
}

// Unlike `reportPreview`, the ratio is forced to 0.75, the titles are read with `false`, the unit
// name is not stored on the window, and the design item stays enabled.
void OutputCommands::previewFromEditor()
{
    if (waitForRegisterBook([this] { previewFromEditor(); }))
        return;
    if (fetchPicturesFirst([this] { previewFromEditor(); }))
        return;
    setMode(OutputMode::Report);
    setOrientation(QPageLayout::Portrait);
    m_ratio = 0.75f;
    drawReport(readReportPageTitles(m_session.settings(), m_ratio, false));
    m_actions.closeView->setEnabled(true);
    m_actions.review->setEnabled(false);
}

// Returns true when the command was postponed. Only one command waits: a second one replaces the
// first, so two quick clicks run only the later command.
bool OutputCommands::waitForRegisterBook(std::function<void()> command)
{
    if (!m_drawingBook)
        return false;
    // The latest command wins; it runs from the event loop once the drawing has unwound.
    m_waitingCommand = std::move(command);
    requestStop();
    return true;
}

// The wrapper sets `m_picturesFetched` just for the re-run of the command, so that run passes this
// step, and clears it afterwards so the next command fetches again.
bool OutputCommands::fetchPicturesFirst(std::function<void()> command)
{
    // Within a command already past this step: printing draws through the preview.
    if (m_printing || m_picturesFetched)
        return false;
    PictureFetching::fetchForExamInHand(m_session, &m_window, [this, command = std::move(command)] {
        m_picturesFetched = true;
        command();
        m_picturesFetched = false;
    });
    return true;
}

// While printing, no stop is recorded, so a printout or PDF of the register book is not cut short
// by another command.
void OutputCommands::requestStop()
{
    if (m_drawingBook && !m_printing)
        m_stopRequested = true;
}

// With `withMenuStates` the report goes through `reportPreview`, which also sets the menu items;
// without it only the page is redrawn. For the book, `m_drawingBook` is set just around the call
// so that commands arriving during it are held back. `m_drawingFailed` lets callers skip their own
// error message after the warning shown here. `std::exchange` empties the waiting slot before the
// queued call, so the re-run command starts with no command waiting.
void OutputCommands::drawCurrentMode(bool withMenuStates)
{
    m_drawingFailed = false;
    if (m_mode == OutputMode::Report) {
        if (withMenuStates) {
            reportPreview();
        } else {
            setOrientation(QPageLayout::Portrait);
            drawReportTitles();
        }
        return;
    }
    setOrientation(QPageLayout::Landscape);
    if (!m_registerBook)
        return;
    m_drawingBook = true;
    m_stopRequested = false;
    const Result<> drawn = m_registerBook();
    m_drawingBook = false;
    if (!drawn) {
        m_drawingFailed = true;
        m_session.dialogs().warn(drawn.error());
    }
    if (m_waitingCommand)
        QMetaObject::invokeMethod(this, std::exchange(m_waitingCommand, {}), Qt::QueuedConnection);
}

// An unchanged mode does nothing; otherwise the preview is redrawn only when one is on screen.
void OutputCommands::chooseMode(OutputMode mode)
{
    if (mode == m_mode)
        return;
    setMode(mode);
    // A preview on screen shows what 打印 and 导出PDF would produce.
    if (m_pages.count() > 0)
        printPreview();
}

// Switching from report mode counts as a change even when the scope is the same, so the preview is
// redrawn as a book.
void OutputCommands::chooseBookScope(BookScope scope)
{
    const bool changed = scope != m_bookScope || m_mode != OutputMode::RegisterBook;
    m_bookScope = scope;
    m_mode = OutputMode::RegisterBook;
    showMode();
    if (changed && m_pages.count() > 0)
        printPreview();
}

// The dates come straight from the toolbar box and may be invalid; `askPdfFileName` checks them
// before using them.
std::optional<std::pair<QDate, QDate>> OutputCommands::bookDates() const
{
    if (m_bookScope == BookScope::AllExams)
        return std::nullopt;
    const DateRangeBox* range = m_window.dateRange();
    return std::pair{range->beginDate(), range->endDate()};
}

// Clears `m_printing` so the drawing goes to a preview page rather than a printer.
void OutputCommands::printPreview()
{
    if (waitForRegisterBook([this] { printPreview(); }))
        return;
    m_printing = false;
    drawCurrentMode(true);
}

// The zoom items are made mutually exclusive by hand: only `item` stays checked. The ratio is
// stored before the redraw so the redraw uses it.
void OutputCommands::zoom(QAction* item, float ratio)
{
    if (waitForRegisterBook([this, item, ratio] { zoom(item, ratio); }))
        return;
    for (QAction* other : m_actions.zoom)
        other->setChecked(other == item);
    m_ratio = ratio;
    drawCurrentMode(false);
}

// Restores the menu items that `reportPreview` disabled, then removes the pages.
void OutputCommands::closePreview()
{
    if (waitForRegisterBook([this] { closePreview(); }))
        return;
    m_actions.review->setEnabled(true);
    m_actions.design->setEnabled(true);
    m_actions.closeView->setEnabled(false);
    m_pages.closePreviewPages();
}

void OutputCommands::printSetup()
{
    if (waitForRegisterBook([this] { printSetup(); }))
        return;
    m_session.dialogs().setupPrinter(m_printer);
}

// `m_pdfPath` is only set while `printToPdf` is printing, so this check applies only to PDF
// output; less than 64 KiB free is a failure with "磁盘已满".
Result<> OutputCommands::checkOutputRoom() const
{
    if (m_printing && !m_pdfPath.isEmpty() && pdfDiskFull(m_pdfPath))
        return failure(pdfWriteFailure(m_pdfPath, QStringLiteral("磁盘已满")));
    return {};
}

// `m_printSurface` points at a local object, so it and `m_printTarget` are reset right after
// drawing. The ratio is set to 1 for printing and is not set back, which is why a restored preview
// is drawn at the printing ratio. The result comes from the printer surface alone; a drawing
// failure is reported through `m_drawingFailed`.
bool OutputCommands::printOn(QPrinter& target)
{
    // The name the print queue (or the PDF's title) shows.
    target.setDocName(documentName());
    const bool previewWasShown = m_pages.count() > 0;
    PrinterSurface surface(target);
    m_printTarget = &target;
    m_printSurface = &surface;
    m_printing = true;
    m_ratio = 1;
    drawCurrentMode(true);
    surface.endDoc();
    m_printing = false;
    m_printSurface = nullptr;
    m_printTarget = nullptr;
    m_lastSheetCount = surface.sheetCount();
    // Printing draws through the preview routine, which takes the preview pages down: the
    // screen goes back to what it showed, a preview (at the printing ratio) or none, with
    // the menu items and the 关闭 button to match.
    if (previewWasShown && !m_drawingFailed)
        drawCurrentMode(false);
    else
        closePreview();
    return !surface.failed();
}

// Preference order: a PDF file chosen in the setup, then a chosen system printer that still
// exists, then the default printer, then the first listed. The choice is written into `m_printer`
// and stays for later prints; null only when no printer is installed.
QPrinter* OutputCommands::readyPrinter()
{
    // A file chosen in the printer setup ("打印到文件") is a printer too.
    if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
        return &m_printer;
    if (m_printer.outputFormat() == QPrinter::NativeFormat && !m_printer.printerName().isEmpty() &&
        !QPrinterInfo::printerInfo(m_printer.printerName()).isNull())
        return &m_printer;
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty())
        return nullptr;
    QPrinterInfo chosen = QPrinterInfo::defaultPrinter();
    if (chosen.isNull())
        chosen = printers.first();
    m_printer.setOutputFormat(QPrinter::NativeFormat);
    m_printer.setPrinterName(chosen.printerName());
    return &m_printer;
}

// Only report mode fetches pictures first. When the drawing itself failed, its warning was already
// shown, so no print failure is added. With no printer installed, the user may save a PDF instead.
void OutputCommands::print()
{
    if (waitForRegisterBook([this] { print(); }))
        return;
    if (m_mode == OutputMode::Report && fetchPicturesFirst([this] { print(); }))
        return;
    if (!picturesMayBeOutput())
        return;
    if (QPrinter* target = readyPrinter()) {
        if (!printOn(*target) && !m_drawingFailed) {
            const QString text =
                target->outputFormat() == QPrinter::PdfFormat
                    ? QStringLiteral("无法写入 PDF 文件：\r%1").arg(target->outputFileName())
                    : QStringLiteral("打印失败：无法把文档送到打印机“%1”。\r请检查打印机是否已连接并开启。")
                          .arg(target->printerName());
            m_session.dialogs().warn(text);
        }
        return;
    }
    const auto answer =
        m_session.dialogs().ask(QStringLiteral("本机没有安装打印机，无法打印。\r是否改为保存成 PDF 文件？"));
    if (answer != UserDialogs::Answer::Yes)
        return;
    const QString path = askPdfFileName();
    if (!path.isEmpty())
        printToPdf(path);
}

// Same guards as `print`, but the output always goes to a PDF file the user names.
void OutputCommands::exportPdf()
{
    if (waitForRegisterBook([this] { exportPdf(); }))
        return;
    if (m_mode == OutputMode::Report && fetchPicturesFirst([this] { exportPdf(); }))
        return;
    if (!picturesMayBeOutput())
        return;
    const QString path = askPdfFileName();
    if (!path.isEmpty())
        printToPdf(path);
}

// Refused pictures and those the check cannot read are listed together, and the question defaults
// to No, so pressing Enter cancels the output.
bool OutputCommands::picturesMayBeOutput()
{
    if (m_mode != OutputMode::Report)
        return true;
    // Refused pictures are read from no file; the check names the others that cannot be read.
    QStringList unprintable =
        m_session.exam().refusedPictures() +
        unprintablePictures(m_session.exam().withPictureFiles(m_session.exam().report()));
    unprintable.sort(); // "图片N：" first: by slot
    if (unprintable.isEmpty())
        return true;
    const auto answer = m_session.dialogs().ask(
        QStringLiteral("以下图片无法打印，它们的位置将是空白：\r%1\r是否仍然打印？")
            .arg(unprintable.join(QLatin1Char('\r'))),
        UserDialogs::Buttons::YesNo, UserDialogs::Answer::No, UserDialogs::Icon::Warning);
    return answer == UserDialogs::Answer::Yes;
}

// A range file name is suggested only when both dates are valid; otherwise the book is named by
// today's date. A suffix other than pdf (compared case-insensitively) gets ".pdf" added: "a.PDF"
// stays, "a.txt" becomes "a.txt.pdf". An empty result means the user cancelled or declined to
// replace an existing file.
QString OutputCommands::askPdfFileName()
{
    const QDate today = m_session.clock().today();
    const std::optional<std::pair<QDate, QDate>> dates = bookDates();
    const bool ofRange = dates && dates->first.isValid() && dates->second.isValid();
    const QString suggestion = m_mode == OutputMode::Report
                                   ? reportPdfFileName(m_session.exam().report(), today)
                               : ofRange ? registerBookPdfFileName(dates->first, dates->second)
                                         : registerBookPdfFileName(today);
    QString path =
        m_session.dialogs().saveFileName({QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
                                          QDir(pdfExportFolder()).filePath(suggestion)});
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    if (QFileInfo::exists(path)) {
        const auto answer = m_session.dialogs().ask(
            QStringLiteral("文件已存在：\r%1\r是否替换？").arg(QDir::toNativeSeparators(path)),
            UserDialogs::Buttons::YesNo, UserDialogs::Answer::No);
        if (answer != UserDialogs::Answer::Yes)
            return {};
    }
    return path;
}

// The PDF is printed to the replacement's part file with `m_printer`'s page layout, and the target
// is replaced only by `commit` after every check has passed. `m_pdfPath` holds the target only
// while printing, for `checkOutputRoom`. A failed drawing has already been reported, and zero
// sheets produce an information message instead of an empty file; neither is committed.
void OutputCommands::printToPdf(const QString& path)
{
    const auto cannotWrite = [this, &path](const QString& cause) {
        m_session.dialogs().warn(pdfWriteFailure(path, cause));
    };
    // Written beside the target first: a failing export never spoils an existing file.
    FileReplacement replacement(path);
    if (const Result<> created = replacement.create(); !created) {
        cannotWrite(created.error());
        return;
    }
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(replacement.partPath());
    pdf.setPageLayout(m_printer.pageLayout());
    pdf.setCreator(QStringLiteral("echo"));
    m_pdfPath = path;
    const bool ok = printOn(pdf);
    m_pdfPath.clear();
    if (m_drawingFailed)
        return;
    if (ok && m_lastSheetCount == 0) {
        m_session.dialogs().inform(QStringLiteral("没有可以导出的内容。"));
        return;
    }
    // The PDF writer does not report a write that failed half-way (a full disk): a
    // document without its closing trailer is not a PDF.
    if (!ok || !endsLikePdf(replacement.partPath())) {
        // A full disk is named as the cause; otherwise the message gives only the path.
        cannotWrite(pdfDiskFull(path) ? QStringLiteral("磁盘已满") : QString());
        return;
    }
    if (const Result<> committed = replacement.commit(); !committed) {
        cannotWrite(committed.error());
        return;
    }
    m_window.setStatusText(QStringLiteral("已导出PDF：%1").arg(QDir::toNativeSeparators(path)));
}
