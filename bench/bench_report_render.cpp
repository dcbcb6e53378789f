// The report page with four 1024 x 768 pictures drawn into a preview page and into a
// PDF, beside the time to decode the four pictures alone (the baseline).

#include "ReportPdfPage.h"
#include "SampleReport.h"
#include "render/ImageSurface.h"
#include "render/PictureLoader.h"
#include "render/PrinterSurface.h"
#include "render/RecordingSurface.h"
#include "render/ReportPage.h"
#include "shared/Fonts.h"
#include "shared/ReportRecord.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{
// Set by main to a QTemporaryDir on main's own stack; makePicture dereferences it, so nothing may
// call makePicture before main has assigned it.
QTemporaryDir* folder = nullptr;
// Filled once by prepareReport before any benchmark runs; every benchmark reads it, and only
// BM_ReportLayoutOnly changes anything, and then only in a copy.
ReportRecord report;

// A speckled grey picture like an ultrasound frame (flat colours would flatter JPEG).
QString makePicture(const QString& name)
{
    QImage picture(1024, 768, QImage::Format_RGB888);
    // Every call uses seed 42, so all four pictures have the same pixels and differ only in the
    // format their file suffix selects.
    QRandomGenerator random(42);
    for (int y = 0; y < picture.height(); ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            // The diagonal ramp plus noise of 0 to 63 gives the speckle. Near the origin the level
            // is 0 to 63; at x = 1023, y = 767 it is 1790 / 8 = 223 plus up to 63, so up to 286,
            // which qBound clamps to 255.
            const int level = qBound(0, (x + y) / 8 + int(random.bounded(64)), 255);
            // Format_RGB888 stores three bytes per pixel; writing the same level to all three
            // makes the pixel grey.
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = uchar(level);
        }
    }
    const QString path = folder->filePath(name);
    // QImage::save picks the format from the suffix, so .bmp gives BMP and .jpg gives JPEG; its
    // result is not checked.
    picture.save(path);
    return path;
}

void prepareReport()
{
    report = sampleReport();
    // Two BMP and two JPEG files, so the decode benchmarks cover both formats.
    report.imagePath1 = makePicture(QStringLiteral("1.bmp"));
    report.imagePath2 = makePicture(QStringLiteral("2.jpg"));
    report.imagePath3 = makePicture(QStringLiteral("3.jpg"));
    report.imagePath4 = makePicture(QStringLiteral("4.bmp"));
    report.findingsText = longFindings(6);
}

// Built once during static initialisation and shared by all three drawing benchmarks.
const ReportPageLabels labels = sampleLabels();

void BM_DecodeFourPictures(benchmark::State& state)
{
    for (auto _ : state) {
        for (int slot = 1; slot <= 4; ++slot) {
            // A full-size decode of each picture, the baseline the render timings are compared
            // against.
            QImage picture = QImageReader(report.imagePath(slot)).read();
            benchmark::DoNotOptimize(picture);
        }
    }
}
BENCHMARK(BM_DecodeFourPictures)->Unit(benchmark::kMillisecond);

// What the 75 % preview decodes: each picture straight down to its 224 x 168 cell.
void BM_DecodeFourPicturesForPreview(benchmark::State& state)
{
    for (auto _ : state) {
        for (int slot = 1; slot <= 4; ++slot) {
            // Asks loadPicture for the 224 x 168 cell size directly, rather than decoding at full
            // size first.
            QImage picture = loadPicture(report.imagePath(slot), QSize(224, 168));
            benchmark::DoNotOptimize(picture);
        }
    }
}
BENCHMARK(BM_DecodeFourPicturesForPreview)->Unit(benchmark::kMillisecond);

void BM_ReportLayoutOnly(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh surface each pass, so items recorded in earlier iterations are not counted in
        // surface.items.
        RecordingSurface surface(11906, 16838);
        // Only the copy loses its picture paths, so the later benchmarks still draw the four
        // pictures.
        ReportRecord noPictures = report;
        for (int slot = 1; slot <= 4; ++slot)
            noPictures.imagePath(slot).clear();
        drawReportPage(surface, noPictures, sampleTitles(1), labels);
        benchmark::DoNotOptimize(surface.items.size());
    }
}
BENCHMARK(BM_ReportLayoutOnly)->Unit(benchmark::kMillisecond);

void BM_ReportIntoPreviewPage(benchmark::State& state)
{
    // Arg 100, 75 or 25 gives a scale of 1.0, 0.75 or 0.25; at 25 the page height is 16838 * 0.25
    // = 4209.5.
    const float scale = state.range(0) / 100.0f;
    for (auto _ : state) {
        ImageSurface page(11906 * scale, 16838 * scale, 96);
        // The titles are scaled with the page, while BM_ReportLayoutOnly passes 1.
        drawReportPage(page, report, sampleTitles(scale), labels);
        benchmark::DoNotOptimize(page.image().constBits());
    }
}
BENCHMARK(BM_ReportIntoPreviewPage)->Arg(100)->Arg(75)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_ReportIntoPdf(benchmark::State& state)
{
    const QString path = folder->filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        // Each iteration writes over the same file.
        writeReportPdfPage(path, report, labels);
    }
    // Read after the loop, so the counter holds the size of the last write.
    state.counters["pdf_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_ReportIntoPdf)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform only when the caller has not chosen one, so the
    // benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Installed before prepareReport and the benchmarks, so every drawn page uses the
    // substitution.
    Fonts::installSongSubstitution();
    // QTemporaryDir removes its folder when destroyed; here that happens only after main returns,
    // once every benchmark has used the pictures.
    QTemporaryDir pictures;
    folder = &pictures;
    // Must follow the assignment of folder, because makePicture writes into it.
    prepareReport();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
