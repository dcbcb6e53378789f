// The three adjustments of the working copy on pictures of a video frame's and a large
// still's size, each beside a memcpy of the same pixel buffer (the baseline).

#include "imaging/WorkingCopy.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// A speckled colour picture, loaded through a real BMP file as the program does.
std::unique_ptr<WorkingCopy> makeWorkingCopy(const QTemporaryDir& folder, int width, int height)
{
    // Format_BGR888 stores three bytes per pixel, so the first 3 * width bytes of each scanline
    // are the colour channels this loop fills.
    QImage picture(width, height, QImage::Format_BGR888);
    // A fixed seed builds the same picture on every run, so figures from separate runs compare.
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < 3 * width; ++x)
            line[x] = uchar(qBound(0, (x / 3 + y) / 16 + int(random.bounded(64)), 255));
    }
    const QString path = folder.filePath(QStringLiteral("%1x%2.bmp").arg(width).arg(height));
    // The picture goes to disk and comes back through rebuild, the same path a file opened in the
    // program takes.
    picture.save(path);
    auto copy = std::make_unique<WorkingCopy>();
    if (!copy->rebuild(path))
        qFatal("cannot load the benchmark picture");
    return copy;
}

void registerSize(const QTemporaryDir& folder, int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A shared_ptr, because all four lambdas capture it by value and run after registerSize has
    // returned.
    std::shared_ptr<WorkingCopy> copy = makeWorkingCopy(folder, width, height);
    // Every benchmark counts the same source buffer size, so the adjustments' byte rates compare
    // directly with the memcpy baseline.
    const auto bytes = static_cast<size_t>(copy->sourcePixels().sizeInBytes());
    const auto counted = [bytes](benchmark::State& state) {
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    };

    benchmark::RegisterBenchmark(("Memcpy_" + size).c_str(), [copy, bytes, counted](benchmark::State& state) {
        // The destination is allocated before the timed loop, so only the copy is measured.
        std::vector<uchar> destination(bytes);
        for (auto _ : state) {
            std::memcpy(destination.data(), copy->sourcePixels().constBits(), bytes);
            // The copied bytes are never read; DoNotOptimize and ClobberMemory stop the compiler
            // from dropping the copy.
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }
        counted(state);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ApplyColourBalance_" + size).c_str(), [copy,
                                                                          counted](benchmark::State& state) {
        for (auto _ : state) {
            copy->applyColourBalance(30, -20, 13);
            benchmark::ClobberMemory();
        }
        counted(state);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ApplyBrightnessContrast_" + size).c_str(), [copy, counted](
                                                                                  benchmark::State& state) {
        for (auto _ : state) {
            copy->applyBrightnessContrast(-20, 40);
            benchmark::ClobberMemory();
        }
        counted(state);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ApplyGrey_" + size).c_str(), [copy, counted](benchmark::State& state) {
        for (auto _ : state) {
            copy->applyGrey(GreyStyle::Grey);
            benchmark::ClobberMemory();
        }
        counted(state);
    })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    // Both sizes are registered before Initialize, so a command-line filter can choose among all
    // eight benchmarks; the folder holding the BMP files lives until main returns.
    registerSize(folder, 1920, 1080);
    registerSize(folder, 4096, 3072);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
