#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "imaging/LiveVideo.h"

#include "imaging/GStreamerSetup.h"

namespace
{
// What the frames become before they reach us: raw video converted to the byte order
// of QImage::Format_RGB32.
constexpr const char* kFrameSink =
    Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        ? "videoconvert ! video/x-raw,format=BGRx ! "
          "appsink name=frames max-buffers=1 drop=true sync=false enable-last-sample=false"
        : "videoconvert ! video/x-raw,format=xRGB ! "
          "appsink name=frames max-buffers=1 drop=true sync=false enable-last-sample=false";

// How long a device may take to start playing before it counts as not answering.
constexpr GstClockTime kStartTimeout = 5 * GST_SECOND;
// How long a playing device may send nothing before its picture counts as lost: the
// first frame may take a while, later ones come many times a second.
constexpr std::chrono::seconds kFirstFrameSilence{10};
constexpr std::chrono::seconds kSilence{3};
constexpr std::chrono::milliseconds kSilenceCheck{200};

// A frame's pixels stay in GStreamer's buffer: the picture maps it and lets it go when
// the last copy of the picture is gone.
struct MappedFrame {
    GstSample* sample;
    GstVideoFrame frame;
};

void releaseFrame(void* data)
{
    auto* mapped = static_cast<MappedFrame*>(data);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

// Takes over `sample`; a null picture when its content is not the expected video.
QImage pictureOf(GstSample* sample)
{
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    auto* mapped = new MappedFrame{sample, {}};
    if (!caps || !gst_video_info_from_caps(&info, caps) ||
        !gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return QImage();
    }
    GstVideoFrame& frame = mapped->frame;
    return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                  GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                  GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32, releaseFrame, mapped);
}

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}
} // namespace

struct LiveVideo::Pipeline {
    GstElement* pipeline = nullptr;

    ~Pipeline()
    {
        if (!pipeline)
            return;
        // Waits for GStreamer's threads: no frame or message arrives after this.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        auto* video = static_cast<LiveVideo*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        const GstBuffer* buffer = gst_sample_get_buffer(sample);
        // 0: the source does not number its frames.
        const quint64 sequence =
            buffer && GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) + 1 : 0;
        video->keep({pictureOf(sample), sequence, std::chrono::steady_clock::now()});
        return GST_FLOW_OK;
    }

    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* video = static_cast<LiveVideo*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            video->stop(errorText(message));
            break;
        case GST_MESSAGE_EOS:
            video->stop(QStringLiteral("视频源不再送来画面"));
            break;
        default:
            break;
        }
        // Nobody reads the bus otherwise: every message ends here.
        return GST_BUS_DROP;
    }
};

LiveVideo::LiveVideo() : m_pipeline(std::make_unique<Pipeline>()) {}

LiveVideo::~LiveVideo()
{
    close();
}

void LiveVideo::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_closingCame.notify_all();
    m_frameCame.notify_all();
    if (m_silenceWatch.joinable())
        m_silenceWatch.join();
    m_pipeline.reset();
}

Result<std::unique_ptr<LiveVideo>> LiveVideo::start(GstElement* source, const QByteArray& shaping)
{
    if (const Result<> ready = initialiseGStreamer(); !ready) {
        gst_object_unref(gst_object_ref_sink(source));
        return failure(ready.error());
    }
    std::unique_ptr<LiveVideo> video(new LiveVideo);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    video->m_pipeline->pipeline = pipeline;
    GError* error = nullptr;
    const QByteArray sinkDescription =
        shaping.isEmpty() ? QByteArray(kFrameSink) : shaping + " ! " + kFrameSink;
    GstElement* sink = gst_parse_bin_from_description(sinkDescription.constData(), TRUE, &error);
    if (!sink) {
        const QString cause = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        gst_object_unref(gst_object_ref_sink(source));
        return failure(QStringLiteral("视频组件不完整：") + cause);
    }
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    if (!gst_element_link(source, sink))
        return failure(QStringLiteral("视频源送来的不是可以显示的画面"));

    GstElement* frames = gst_bin_get_by_name(GST_BIN(sink), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Pipeline::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(frames), &callbacks, video.get(), nullptr);
    gst_object_unref(frames);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Pipeline::onMessage, video.get(), nullptr);
    gst_object_unref(bus);

    const bool playing =
        gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE &&
        gst_element_get_state(pipeline, nullptr, nullptr, kStartTimeout) != GST_STATE_CHANGE_FAILURE;
    const std::lock_guard lock(video->m_mutex);
    if (!playing || video->m_stopped) {
        const QString cause =
            video->m_stopReason.isEmpty() ? QStringLiteral("设备没有响应") : video->m_stopReason;
        return failure(QStringLiteral("视频源无法播放：") + cause);
    }
    video->m_playingSince = std::chrono::steady_clock::now();
    video->m_silenceWatch = std::thread(&LiveVideo::watchForSilence, video.get());
    return video;
}

void LiveVideo::watchForSilence()
{
    std::unique_lock lock(m_mutex);
    while (!m_closing && !m_stopped) {
        const bool firstFrame = m_newest.picture.isNull();
        const auto lastNews = firstFrame ? m_playingSince : m_newest.arrived;
        const auto allowed = firstFrame ? kFirstFrameSilence : kSilence;
        if (std::chrono::steady_clock::now() - lastNews > allowed) {
            lock.unlock();
            stop(QStringLiteral("视频源已有 %1 秒没有送来画面").arg(allowed.count()));
            return;
        }
        m_closingCame.wait_for(lock, kSilenceCheck);
    }
}

// The listener is called with the lock held, so that once listen() has replaced it the
// old one is never called again; listeners only pass the news on.
void LiveVideo::keep(Frame frame)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_framesAtSink;
        if (frame.sequence == 0)
            frame.sequence = m_framesAtSink;
        m_newest = std::move(frame);
        if (!m_announced && m_listener.frameReady) {
            m_announced = true;
            m_listener.frameReady();
        }
    }
    m_frameCame.notify_all();
}

void LiveVideo::stop(const QString& reason)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_stopReason = reason.isEmpty() ? QStringLiteral("视频源出错") : reason;
        if (m_listener.stopped)
            m_listener.stopped(m_stopReason);
    }
    m_frameCame.notify_all();
}

void LiveVideo::listen(Listener listener)
{
    const std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
    m_announced = false;
    if (m_stopped && m_listener.stopped)
        m_listener.stopped(m_stopReason);
}

LiveVideo::Frame LiveVideo::takeNewest()
{
    const std::lock_guard lock(m_mutex);
    m_announced = false;
    return m_newest;
}

Result<QImage> LiveVideo::newestPicture(const std::atomic_bool& cancelled, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    while (m_newest.picture.isNull() && !m_stopped && !m_closing && !cancelled) {
        if (std::chrono::steady_clock::now() >= deadline)
            return failure(QStringLiteral("视频源没有送来画面"));
        // Short waits, so that a cancel is seen soon.
        m_frameCame.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (cancelled)
        return failure(QStringLiteral("采集已取消"));
    // The last frame of a video that has stopped is no longer what the doctor sees.
    if (m_stopped)
        return failure(m_stopReason);
    if (m_closing)
        return failure(QStringLiteral("实时画面已经关闭"));
    return m_newest.picture;
}

bool LiveVideo::hasStopped() const
{
    const std::lock_guard lock(m_mutex);
    return m_stopped || m_closing;
}
