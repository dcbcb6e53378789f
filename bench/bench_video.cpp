// The live picture of a video source in the image window's main view: 1920 x 1080
// frames at 30 frames a second, each converted to 32-bit RGB by GStreamer, kept as the
// newest frame and shown by the main view on the user-interface thread; once as raw
// video from GStreamer's test source, once as MJPEG (what USB grabbers send at full
// size: one encoded ultrasound-like picture, sent again and again at the camera's
// pace) decoded as a device's MJPEG is. Reported per frame: frames dropped on the way,
// the time from a frame's arrival at our sink until the view has painted it (added
// latency), the CPU time of the whole path and of the view's own work. Beside them,
// the baselines: the same frames through GStreamer's conversion (and decoding) alone,
// into a sink that discards them, and a memcpy of one frame.

#include <gst/gst.h>

#include "imaging/GStreamerSetup.h"
#include "imaging/LiveVideo.h"
#include "imaging/MainView.h"
#include "imaging/VideoCaptureSource.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 150; // five seconds at 30 frames a second
const char* const kFormat = "video/x-raw,width=1920,height=1080,framerate=30/1";

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One MJPEG frame like an ultrasound picture: a speckled fan on black, with text.
QByteArray ultrasoundJpeg(const QString& folder)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QRandomGenerator random(7);
    const QPointF apex(kWidth / 2.0, 80);
    for (int y = 100; y < kHeight - 60; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QPointF offset = QPointF(x, y) - apex;
            if (std::abs(std::atan2(offset.x(), offset.y())) > 0.7)
                continue;
            const int level = int(random.bounded(256) * (0.3 + 0.5 * (y % 200) / 200.0));
            picture.setPixel(x, y, qRgb(level, level, level));
        }
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(40, 50, QStringLiteral("B 2002-12-31 23:05:09  GAIN 60  DR 70  DEPTH 16cm"));
    painter.end();
    const QString path = folder + QStringLiteral("/frame.jpg");
    picture.save(path, "JPG", 85);
    return QFile::encodeName(path);
}

// The file's picture as MJPEG frames; `count` of them, or without end when 0.
QByteArray jpegFrames(const QByteArray& file, int count)
{
    return "multifilesrc location=" + file +
           (count ? " num-buffers=" + QByteArray::number(count) : QByteArray(" loop=true")) +
           " caps=\"image/jpeg,width=1920,height=1080,framerate=30/1\"";
}

void MemcpyFrame(benchmark::State& state)
{
    std::vector<char> from(size_t(kWidth) * kHeight * 4, 7);
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// GStreamer's own work per frame along a pipeline ending in the view's format, run to
// its end as fast as it goes.
void measurePipelineAlone(benchmark::State& state, const QByteArray& source)
{
    const QByteArray description = source + " ! videoconvert ! video/x-raw,format=BGRx ! fakesink sync=false";
    for (auto _ : state) {
        GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_message_unref(gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        state.counters["cpu_ms_per_frame"] =
            (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) * 1000 / kFrames;
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

// GStreamer's own work per frame: making the test frame and converting it.
void ConversionAlone(benchmark::State& state)
{
    measurePipelineAlone(state, QByteArray("videotestsrc num-buffers=") + QByteArray::number(kFrames) +
                                    " ! " + kFormat);
}

void measureLiveView(benchmark::State& state, const QByteArray& description)
{
    const QString name = QStringLiteral("视频:bench");
    std::unique_ptr<VideoCaptureSource> source =
        VideoCaptureSource::fromPipeline(name, QString::fromUtf8(description));
    for (auto _ : state) {
        MainView view;
        view.setWindowFlag(Qt::FramelessWindowHint);
        view.show();
        std::shared_ptr<LiveVideo> live = *source->startLive(name);
        quint64 first = 0;
        quint64 last = 0;
        int shown = 0;
        double latency = 0;
        double viewCpu = 0;
        QEventLoop loop;
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto startedAt = std::chrono::steady_clock::now();
        // As the image window does it: GStreamer's thread posts the news, the newest
        // frame is taken and shown here.
        live->listen({[&] {
                          QMetaObject::invokeMethod(
                              &view,
                              [&] {
                                  const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                                  const LiveVideo::Frame frame = live->takeNewest();
                                  view.showLiveFrame(frame.picture);
                                  view.repaint();
                                  viewCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
                                  latency += std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                                           frame.arrived)
                                                 .count();
                                  first = first ? first : frame.sequence;
                                  last = frame.sequence;
                                  if (++shown == kFrames)
                                      loop.quit();
                              },
                              Qt::QueuedConnection);
                      },
                      {}});
        QTimer::singleShot(std::chrono::seconds(kFrames / 30 + 10), &loop, &QEventLoop::quit);
        loop.exec();
        live->listen({});
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
        state.counters["frames_shown"] = shown;
        state.counters["frames_dropped"] = double(last - first + 1) - shown;
        state.counters["added_latency_ms"] = latency * 1000 / shown;
        state.counters["cpu_ms_per_frame"] = cpu * 1000 / shown;
        state.counters["view_cpu_ms_per_frame"] = viewCpu * 1000 / shown;
        state.counters["frames_per_second"] = shown / seconds;
    }
}

void LiveViewAt30fps(benchmark::State& state)
{
    measureLiveView(state, QByteArray("videotestsrc is-live=true ! capsfilter caps=\"") + kFormat + '"');
}

// The decoder the program picks for a device's MJPEG.
QByteArray decoder()
{
    const Result<QByteArray> decoding = jpegDecoding();
    if (!decoding)
        qFatal("%s", qPrintable(decoding.error()));
    return *decoding;
}

// GStreamer's own work per MJPEG frame: decoding it and converting it.
void DecodingAlone(benchmark::State& state, const QByteArray& file)
{
    measurePipelineAlone(state, jpegFrames(file, kFrames) + " ! " + decoder());
}

// A frame every 33 ms, as a camera sends them (the file has no timestamps to pace it
// by); the queue lets the decoder run on a thread of its own, as after a device.
void MjpegLiveViewAt30fps(benchmark::State& state, const QByteArray& file)
{
    measureLiveView(state, jpegFrames(file, 0) + " ! identity sleep-time=33333 ! queue ! " + decoder());
}
} // namespace

BENCHMARK(MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ConversionAlone)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveViewAt30fps)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    gst_init(nullptr, nullptr);
    QTemporaryDir folder;
    const QByteArray jpeg = ultrasoundJpeg(folder.path());
    benchmark::RegisterBenchmark("DecodingAlone", DecodingAlone, jpeg)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MjpegLiveViewAt30fps", MjpegLiveViewAt30fps, jpeg)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
