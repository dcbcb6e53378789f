#pragma once

#include "render/PreviewPage.h"
#include "render/ReportPage.h"

#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <functional>
#include <memory>

class DrawingSurface;
class ImageSurface;
class MainWindow;
class PreviewPages;
class PrinterSurface;
class QAction;
class QPrinter;
class Session;

// The main window's output commands: preview and print in the current output mode
// (1 report, 2 register book), the zoom items, report preview and closing it, printer
// setup and the PDF export. ("报告设计" is the main window's: it shows the editor.) Printing goes to the
// chosen printer, the default CUPS printer, or, when none is installed and the user agrees, to a PDF file.
class OutputCommands final : public QObject
{
    Q_OBJECT
public:
    OutputCommands(MainWindow& window, Session& session, QPrinter& printer, PreviewPages& pages);

    // The register book's renderer (output mode 2): it chooses its surface with
    // chooseOutputSurface(), draws on outputSurface() and adds pages as it needs them.
    // Until one is set, mode 2 draws nothing.
    using Renderer = std::function<void()>;
    void setRegisterBookRenderer(Renderer renderer) { m_registerBook = std::move(renderer); }

    // Closes the preview, adds a page, and makes the printer (while printing) or the new
    // page the output surface.
    void chooseOutputSurface();
    // A renderer that adds a page of its own draws on it from then on.
    void outputOnNewestPage();
    // What the running renderer draws on; null when there is nothing to draw on.
    DrawingSurface* outputSurface() const;
    // The report page with these titles on the chosen surface.
    void drawReport(const ReportPageTitles& titles);

    // "预览报告": titles from the settings (sizes rounded), drawReport at viewRatio, then
    // "关闭预览" on, "预览报告" and "报告设计" off.
    void reportPreview();
    // The report editor's preview: at 0.75 with the sizes as stored, then "关闭预览" on
    // and "预览报告" off.
    void previewFromEditor();

    void printPreview();
    void print();
    void zoom(QAction* item, float ratio);
    void closePreview();
    void printSetup();
    void exportPdf();

private:
    QAction* menuAction(const char* name) const;
    void setOrientation(QPageLayout::Orientation orientation);
    void drawReportTitles();
    void drawCurrentMode(bool withMenuStates);
    // Draws the current mode at scale 1 on the printer; false when the document failed.
    bool printOn(QPrinter& target);
    // The printer "打印" goes to: the chosen one, else the default; null when none is installed.
    QPrinter* readyPrinter();
    void printToPdf(const QString& path);
    QString askPdfFileName();
    void letEventsRun();

    MainWindow& m_window;
    Session& m_session;
    QPrinter& m_printer;
    PreviewPages& m_pages;
    Renderer m_registerBook;
    QPrinter* m_printTarget = nullptr;
    PrinterSurface* m_printSurface = nullptr;
    QPointer<PreviewPage> m_outputPage;
    int m_lastSheetCount = 0;
};
