// One step of the image window's magnifier on a 1920 x 1080 picture at 4 x: the frame
// moves with the pointer (the strips under its old and new lines are painted again
// from the kept drawing, the new lines inverted over them) and the frame's region is
// copied enlarged into the magnifier window. Beside it, the baseline: a plain copy
// (memcpy, row by row) of a region the size of the magnifier window.

#include "imaging/Magnifier.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstring>

namespace
{
constexpr double kPixelsPerTwip = 96.0 / 1440; // a 96 dpi screen

// A speckled grey picture like an ultrasound frame.
QImage makePicture()
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int level = qBound(0, (x + y) / 12 + int(random.bounded(64)), 255);
            line[x] = qRgb(level, level, level);
        }
    }
    return picture;
}

const QImage& picture()
{
    static const QImage made = makePicture();
    return made;
}

// Image magnification s and window scale k with s x k = 4.
void MagnifierStep(benchmark::State& state)
{
    const int s = int(state.range(0));
    const int k = 4 / s;
    const QImage& drawing = picture();
    QImage screen = drawing.copy(); // the main view's pixels on the screen
    const QSizeF window = Magnifier::windowSize(k) * kPixelsPerTwip;
    QImage magnifier(window.toSize(), QImage::Format_RGB32);
    const QSizeF pictureTwips = QSizeF(drawing.size()) / kPixelsPerTwip;
    QPointF pointer(pictureTwips.width() / 3, pictureTwips.height() / 3);
    std::optional<Magnifier::Frame> shown;
    for (auto _ : state) {
        pointer += QPointF(15, 10); // one pixel right, a little down
        if (pointer.x() > pictureTwips.width() * 2 / 3)
            pointer = QPointF(pictureTwips.width() / 3, pictureTwips.height() / 3);
        const std::optional<Magnifier::Frame> frame = Magnifier::frameAt(pointer, s, pictureTwips);
        if (!frame)
            continue;
        QRegion repaint = Magnifier::frameRegion(*frame, kPixelsPerTwip);
        if (shown)
            repaint += Magnifier::frameRegion(*shown, kPixelsPerTwip);
        shown = frame;
        {
            QPainter painter(&screen);
            painter.setClipRegion(repaint);
            for (const QRect& strip : repaint)
                painter.drawImage(strip, drawing, strip);
            Magnifier::drawFrame(painter, *frame, kPixelsPerTwip);
        }
        const QRectF region = Magnifier::region(pointer, s);
        Magnifier::drawEnlarged(
            drawing, QRectF(region.topLeft() * kPixelsPerTwip, region.size() * kPixelsPerTwip), magnifier);
        benchmark::DoNotOptimize(magnifier.constBits());
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.SetLabel(QStringLiteral("s=%1 k=%2, magnifier %3x%4 px")
                       .arg(s)
                       .arg(k)
                       .arg(magnifier.width())
                       .arg(magnifier.height())
                       .toStdString());
}
BENCHMARK(MagnifierStep)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of pixels as the magnifier window, copied 1:1.
void PlainCopyOfTheRegion(benchmark::State& state)
{
    const int k = int(state.range(0));
    const QImage& source = picture();
    const QSize window = (Magnifier::windowSize(k) * kPixelsPerTwip).toSize();
    QImage target(window, QImage::Format_RGB32);
    const QPoint from(source.width() / 3, source.height() / 3);
    for (auto _ : state) {
        for (int y = 0; y < window.height(); ++y)
            std::memcpy(target.scanLine(y), source.constScanLine(from.y() + y) + 4 * from.x(),
                        size_t(window.width()) * 4);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2 px").arg(window.width()).arg(window.height()).toStdString());
}
BENCHMARK(PlainCopyOfTheRegion)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
