// The register book into a PDF: pages per second and peak memory for tables of 10^3,
// 10^4 and 3 x 10^4 rows, beside the one-page report into a PDF in the same run (the
// baseline). The preview's layout pass, which finds where each page starts without
// painting, is measured too.

#include "DemoExamData.h"
#include "ReportPdfPage.h"
#include "SampleReport.h"
#include "render/MeasuringSurface.h"
#include "render/PrinterSurface.h"
#include "render/RegisterBook.h"
#include "shared/Fonts.h"
#include "store/ExamDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace
{
// Points at the QTemporaryDir that main owns; it is set before any benchmark runs, and every
// output file goes there.
QTemporaryDir* folder = nullptr;

// The process's peak resident memory since the last reset, in MB (Linux).
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void resetPeak()
{
    // Writing "5" to clear_refs resets the kernel's peak resident size to the current one, so the
    // peak reflects this benchmark and not earlier ones.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A generated year of examinations, made once per size.
QString examFile(int rows)
{
    // Caches one file per row count, so each size is generated once and the preview benchmark
    // reuses the 10^4 file.
    static std::map<int, QString> made;
    if (const auto found = made.find(rows); found != made.end())
        return found->second;
    const QString path = folder->filePath(QStringLiteral("exam%1.mdb").arg(rows));
    if (!createExamDatabase(path) || !fillExamDatabase(path, {rows, QDate(2002, 1, 1), QDate(2002, 12, 31)}))
        qFatal("cannot write %s", qPrintable(path));
    made.emplace(rows, path);
    return path;
}

// Sends every page to one surface and starts a new page whenever the book asks; keepGoing always
// answers true, so the whole book is laid out.
class SheetPages final : public RegisterBookPages
{
public:
    explicit SheetPages(DrawingSurface& surface) : m_surface(surface) {}
    DrawingSurface& currentPage() override { return m_surface; }
    void startNewPage(RegisterBookPageStart) override { m_surface.newPage(); }
    bool keepGoing(qint64, int) override { return true; }

private:
    DrawingSurface& m_surface;
};

QPrinter& landscapePdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    return printer;
}

void BM_RegisterBookIntoPdf(benchmark::State& state)
{
    const QString database = examFile(int(state.range(0)));
    const QString path = folder->filePath(QStringLiteral("book.pdf"));
    resetPeak();
    // Read just after the reset, so peak_growth_MB shows only what this benchmark added.
    const double before = peakMegabytes();
    int pages = 0;
    for (auto _ : state) {
        // The database is opened inside the loop, so each iteration's time includes opening it.
        auto exam = ExamDatabase::open(database);
        if (!exam) {
            state.SkipWithError(qPrintable(exam.error()));
            break;
        }
        QPrinter printer(QPrinter::HighResolution);
        PrinterSurface surface(landscapePdf(printer, path));
        SheetPages sheets(surface);
        const auto book =
            printRegisterBook((*exam)->records(), sheets, {1, QStringLiteral("人民医院"), std::nullopt});
        // endDoc comes before the failed() check, so errors while finishing the PDF also count as
        // a failure.
        surface.endDoc();
        if (!book || surface.failed())
            state.SkipWithError("the book was not written");
        else
            pages = book->pages;
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_growth_MB"] = peakMegabytes() - before;
    // Every iteration overwrites the same book.pdf, so this is the size of the last one.
    state.counters["pdf_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(BM_RegisterBookIntoPdf)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kSecond);

// The pass a preview makes: every page laid out, none painted.
void BM_RegisterBookPreviewLayout(benchmark::State& state)
{
    const QString database = examFile(int(state.range(0)));
    resetPeak();
    const double before = peakMegabytes();
    int pages = 0;
    for (auto _ : state) {
        auto exam = ExamDatabase::open(database);
        if (!exam) {
            state.SkipWithError(qPrintable(exam.error()));
            break;
        }
        MeasuringSurface surface(0.75 * 16838, 0.75 * 11906);
        SheetPages sheets(surface);
        const auto book =
            printRegisterBook((*exam)->records(), sheets, {0.75f, QStringLiteral("人民医院"), std::nullopt});
        // A failed book counts as zero pages.
        pages = book ? book->pages : 0;
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_growth_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_RegisterBookPreviewLayout)->Arg(10000)->Unit(benchmark::kSecond);

// Baseline: the one-page report (text only) into a PDF.
void BM_ReportPageIntoPdf(benchmark::State& state)
{
    const ReportRecord report = sampleReport();
    const QString path = folder->filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        // Each iteration overwrites the same report.pdf.
        writeReportPdfPage(path, report, sampleLabels());
    }
    state.counters["pages_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportPageIntoPdf)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller chose a platform, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The font substitution is installed before any page is drawn.
    Fonts::installSongSubstitution();
    // files lives until main returns, after Shutdown, so folder stays valid for every benchmark;
    // the folder is removed at exit.
    QTemporaryDir files;
    folder = &files;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
