#pragma once

#include "render/PreviewPage.h"
#include "render/ReportPage.h"
#include "shared/Result.h"

#include <QDate>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DrawingSurface;
class ImageSurface;
class MainWindow;
class PreviewPages;
class PrinterSurface;
class QAction;
class QLabel;
class QPrinter;
class QToolButton;
class Session;

// What the output commands produce: the report in hand or the register book.
enum class OutputMode { Report, RegisterBook };
// Which exams the register book holds: every stored one, or those whose visit date lies
// in the toolbar's date range.
enum class BookScope { AllExams, DateRange };

// The main window's menu items and toolbar buttons the output commands answer and
// switch on and off.
struct OutputActions {
    QAction* printSetup = nullptr;   // 打印设置...
    QAction* printPreview = nullptr; // 打印预览
    QAction* print = nullptr;        // 打印
    QAction* exportPdf = nullptr;    // 导出PDF...
    QAction* design = nullptr;       // 报告设计
    QAction* review = nullptr;       // 预览报告
    QAction* closeView = nullptr;    // 关闭预览
    // 100%, 75%, 50% and 25% 视图, in the order of zoomRatios().
    std::array<QAction*, 4> zoom{};
    QAction* printButton = nullptr; // the toolbar's 打印
    QAction* viewButton = nullptr;  // the toolbar's 预览
    // The 预览 drop-down's 报告 and 报表, checked for the mode in force, and the status
    // line's "输出：报告" or "输出：登记簿".
    QAction* reportMode = nullptr;
    QAction* bookMode = nullptr;
    // 报表's "全部" and "日期范围内", the one in force checked.
    QAction* bookAll = nullptr;
    QAction* bookInRange = nullptr;
    QLabel* modeLabel = nullptr;
    QToolButton* closeButton = nullptr;

    static constexpr std::array<float, 4> zoomRatios{1.0f, 0.75f, 0.5f, 0.25f};
};

// The main window's output commands: preview and print in the current output mode
// (report or register book), the zoom items, report preview and closing it, printer
// setup and the PDF export. ("报告设计" is the main window's: it shows the editor.) Printing goes to the
// chosen printer, the default CUPS printer, or, when none is installed and the user agrees, to a PDF file.
// The output state is theirs alone: the mode, the preview's scale and whether the
// renderers are printing. 打印, 导出PDF and the zoom items produce the document the
// preview shows: every report preview makes the mode 报告 (a report is always on a
// portrait page), only 报表 in the drop-down makes it 登记簿, and a preview on screen
// follows the mode chosen there. A report preview closes when another exam comes into
// hand.
class OutputCommands final : public QObject
{
    Q_OBJECT
public:
    OutputCommands(MainWindow& window, const OutputActions& actions, Session& session, QPrinter& printer,
                   PreviewPages& pages);

    OutputMode mode() const { return m_mode; }
    // The preview's scale: 1, 0.75, 0.5 or 0.25.
    float ratio() const { return m_ratio; }
    // The renderers draw on the printer rather than on a preview page.
    bool isPrinting() const { return m_printing; }
    // The 预览 drop-down's 报告 or 报表.
    void chooseMode(OutputMode mode);
    // 报表's 全部 or 日期范围内: the register book of those exams.
    void chooseBookScope(BookScope scope);
    BookScope bookScope() const { return m_bookScope; }
    // The visit dates the register book holds; none for every exam. Invalid dates when
    // the toolbar's range is not complete.
    std::optional<std::pair<QDate, QDate>> bookDates() const;
    // The document the mode produces, for the print queue and the PDF's title.
    QString documentName() const;

    // The register book's renderer (OutputMode::RegisterBook): it chooses its surface
    // (while printing with chooseOutputSurface() and outputSurface()), adds pages as it
    // needs them and lets window events run as it goes; a failure's reason is shown to
    // the user. Until one is set, that mode draws nothing.
    using Renderer = std::function<Result<>()>;
    void setRegisterBookRenderer(Renderer renderer) { m_registerBook = std::move(renderer); }

    // The window keeps answering while the register book is drawn: an output command
    // given meanwhile waits until the drawing has ended, and a preview stops for it.
    // A preview of the register book in progress stops after the row being drawn;
    // printing always gets every page.
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }
    // While a PDF file is written: a failure naming the file and 磁盘已满 once its disk has
    // no room left, so a long drawing stops there instead of rendering on into nothing.
    Result<> checkOutputRoom() const;

    // Closes the preview, adds a page, and makes the printer (while printing) or the new
    // page the output surface.
    void chooseOutputSurface();
    // What the running renderer draws on; null when there is nothing to draw on.
    DrawingSurface* outputSurface() const;
    // The report page with these titles on the chosen surface.
    void drawReport(const ReportPageTitles& titles);

    // "预览报告": titles from the settings (sizes rounded), drawReport at ratio() on a
    // portrait page, then "关闭预览" on, "预览报告" and "报告设计" off.
    void reportPreview();
    // The report editor's preview: at 0.75 with the sizes as stored on a portrait page,
    // then "关闭预览" on and "预览报告" off.
    void previewFromEditor();

    void printPreview();
    void print();
    void zoom(QAction* item, float ratio);
    void closePreview();
    void printSetup();
    void exportPdf();

private:
    void setMode(OutputMode mode);
    // The drop-down's check mark and the status line name the mode in force.
    void showMode();
    // True when the register book is being drawn: the command then runs once it has ended.
    bool waitForRegisterBook(std::function<void()> command);
    // True when the report's pictures missing here are being fetched from the server
    // (see PictureFetching): the command then runs once they are in hand.
    bool fetchPicturesFirst(std::function<void()> command);
    void setOrientation(QPageLayout::Orientation orientation);
    void drawReportTitles();
    void drawCurrentMode(bool withMenuStates);
    // Draws the current mode at scale 1 on the printer; false when the document failed.
    bool printOn(QPrinter& target);
    // The printer "打印" goes to: the chosen one, else the default; null when none is installed.
    QPrinter* readyPrinter();
    void printToPdf(const QString& path);
    QString askPdfFileName();
    // A report whose pictures cannot all be drawn names them first; true when the
    // output goes on (every picture drawable, or the doctor prints anyway).
    bool picturesMayBeOutput();
    void letEventsRun();

    MainWindow& m_window;
    OutputActions m_actions;
    OutputMode m_mode = OutputMode::Report;
    BookScope m_bookScope = BookScope::AllExams;
    float m_ratio = 0.75f;
    bool m_printing = false;
    bool m_picturesFetched = false; // a command runs again with the report's pictures in hand
    Session& m_session;
    QPrinter& m_printer;
    PreviewPages& m_pages;
    Renderer m_registerBook;
    bool m_drawingBook = false;
    bool m_stopRequested = false;
    bool m_drawingFailed = false; // the last drawing failed and said why
    std::function<void()> m_waitingCommand;
    QPrinter* m_printTarget = nullptr;
    QString m_pdfPath; // the PDF file being written, while it is
    PrinterSurface* m_printSurface = nullptr;
    QPointer<PreviewPage> m_outputPage;
    int m_lastSheetCount = 0;
};
