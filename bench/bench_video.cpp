// The live picture of a video source in the image window's main view: 1920 x 1080
// frames from GStreamer's test source at 30 frames a second, each converted to 32-bit
// RGB by GStreamer, kept as the newest frame and shown by the main view on the
// user-interface thread. Reported per frame: frames dropped on the way, the time from
// a frame's arrival at our sink until the view has painted it (added latency), the CPU
// time of the whole path and of the view's own work. Beside it, the baselines: the
// same frames through GStreamer's conversion alone (into a sink that discards them),
// and a memcpy of one frame.

#include <gst/gst.h>

#include "imaging/LiveVideo.h"
#include "imaging/MainView.h"
#include "imaging/VideoCaptureSource.h"

#include <QApplication>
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

// GStreamer's own work per frame: making the test frame and converting it.
void ConversionAlone(benchmark::State& state)
{
    const QByteArray description = QByteArray("videotestsrc num-buffers=") + QByteArray::number(kFrames) +
                                   " ! " + kFormat +
                                   " ! videoconvert ! video/x-raw,format=BGRx ! fakesink sync=false";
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

void LiveViewAt30fps(benchmark::State& state)
{
    const QString name = QStringLiteral("视频:bench");
    std::unique_ptr<VideoCaptureSource> source = VideoCaptureSource::fromPipeline(
        name,
        QStringLiteral("videotestsrc is-live=true ! capsfilter caps=\"%1\"").arg(QLatin1String(kFormat)));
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
        state.counters["frames_shown"] = shown;
        state.counters["frames_dropped"] = double(last - first + 1) - shown;
        state.counters["added_latency_ms"] = latency * 1000 / shown;
        state.counters["cpu_ms_per_frame"] = cpu * 1000 / shown;
        state.counters["view_cpu_ms_per_frame"] = viewCpu * 1000 / shown;
    }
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
