/*
 * Finds video sources through one shared GStreamer device monitor, gives each a unique name, and
 * turns a named source into a LiveVideo whose newest frame a capture takes. A source built by
 * fromPipeline serves one named device from a pipeline description instead of the monitor. Each
 * lookup lists the monitor's devices afresh into FoundDevice entries, which hold a reference to
 * each device until the list goes out of scope. play then picks the entry by name, chooses its
 * format, builds the capsfilter and decoder that follow it and starts the video. startLive records
 * that video in a weak pointer under the mutex, so acquire reuses it while it plays and otherwise
 * starts its own.
 */
#include <gst/gst.h>

#include "imaging/VideoCaptureSource.h"

#include "imaging/GStreamerSetup.h"
#include "imaging/LiveVideo.h"
#include "imaging/VideoFormat.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace
{
// Every monitor device name begins with this text, and owns() relies on it to recognise those
// names.
const QString kNamePrefix = QStringLiteral("视频:");
// A device started for one capture may take a moment before its first frame.
constexpr std::chrono::seconds kFirstFrameWait{10};

// Gives back the reference that gst_device_monitor_get_devices handed out for each listed device.
struct DeviceRelease {
    void operator()(GstDevice* device) const { gst_object_unref(device); }
};
// A listed device with the description shown to the user; the description's name is the key that
// play() and format() search by.
struct FoundDevice {
    CaptureDevice description;
    std::unique_ptr<GstDevice, DeviceRelease> device;
};

// Returns an empty string when the structure is null or lacks the field, so a caller can test
// isEmpty() and fall back to another field.
QString textProperty(const GstStructure* properties, const char* name)
{
    const gchar* text = properties ? gst_structure_get_string(properties, name) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// One monitor of video sources for the whole program, started on first use and never
// stopped. Probing a new monitor for each search lets PipeWire's device provider
// (0.3.65) report on devices it has already let go, which crashed the program; a
// running monitor keeps its devices (and stopping one made gst-device-monitor-1.0
// abort at exit now and then).
GstDeviceMonitor* videoMonitor()
{
    static GstDeviceMonitor* const monitor = [] {
        GstDeviceMonitor* started = gst_device_monitor_new();
        gst_device_monitor_add_filter(started, "Video/Source", nullptr);
        // When no provider starts, each search probes them.
        gst_device_monitor_start(started);
        return started;
    }();
    return monitor;
}

// The video sources GStreamer knows of now; two of the same name are told apart by a number.
Result<std::vector<FoundDevice>> videoDevices()
{
    if (const Result<> ready = initialiseGStreamer(); !ready)
        return failure(ready.error());
    GList* list = gst_device_monitor_get_devices(videoMonitor());
    std::vector<FoundDevice> found;
    QStringList names;
    // Names must differ because devices are looked up by name. For example, two devices both shown
    // as Cam become 视频:Cam and 视频:Cam (2), and a third becomes 视频:Cam (3).
    for (GList* item = list; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        gchar* shown = gst_device_get_display_name(device);
        QString name = kNamePrefix + QString::fromUtf8(shown);
        g_free(shown);
        const QString base = name;
        for (int number = 2; names.contains(name); ++number)
            name = base + QStringLiteral(" (%1)").arg(number);
        names.append(name);
        GstStructure* properties = gst_device_get_properties(device);
        CaptureDevice description{name, textProperty(properties, "device.vendor.name"),
                                  textProperty(properties, "device.product.name"), QStringLiteral("视频")};
        // Without a product name, the V4L2 card name is used as the model.
        if (description.model.isEmpty())
            description.model = textProperty(properties, "v4l2.device.card");
        if (properties)
            gst_structure_free(properties);
        // The unique_ptr adopts the list's reference, so each device is unreferenced when found is
        // destroyed.
        found.push_back({std::move(description), std::unique_ptr<GstDevice, DeviceRelease>(device)});
    }
    g_list_free(list); // the devices themselves are owned by `found` now
    return found;
}

QString notFound(const QString& device)
{
    return QStringLiteral("找不到视频源“") + device + QStringLiteral("”，请确认采集设备已经连接并打开");
}

// The format the device plays in: chosen from the capabilities it states.
Result<VideoFormat> formatOf(GstDevice* device)
{
    // Null caps give an empty text, for which VideoFormat::choose finds no offer and fails.
    GstCaps* caps = gst_device_get_caps(device);
    gchar* text = caps ? gst_caps_to_string(caps) : nullptr;
    const QByteArray stated(text ? text : "");
    g_free(text);
    if (caps)
        gst_caps_unref(caps);
    return VideoFormat::choose(stated);
}

// What follows the device in the pipeline: its format held, MJPEG decoded.
Result<QByteArray> shapingFor(const VideoFormat& format)
{
    // The caps text is quoted so that its commas stay inside the one caps property. For example, a
    // raw 1920×1080 format at 30/1 gives capsfilter
    // caps="video/x-raw,width=1920,height=1080,framerate=30/1".
    const QByteArray held = QByteArrayLiteral("capsfilter caps=\"") + format.caps() + '"';
    if (format.coding == VideoFormat::Coding::Raw)
        return held;
    // Only MJPEG formats call jpegDecoding(), so its failure fails the open of those devices
    // alone.
    Result<QByteArray> decoding = jpegDecoding();
    if (!decoding)
        return failure(decoding.error());
    return held + " ! " + *decoding;
}
} // namespace

std::unique_ptr<VideoCaptureSource> VideoCaptureSource::fromPipeline(const QString& name,
                                                                     const QString& description)
{
    auto source = std::make_unique<VideoCaptureSource>();
    source->m_pipelineName = name;
    source->m_pipelineDescription = description;
    return source;
}

// A pipeline source claims only its one name; a monitor source claims every name with the prefix,
// whether or not that device is listed now.
bool VideoCaptureSource::owns(const QString& device) const
{
    if (!m_pipelineName.isEmpty())
        return device == m_pipelineName;
    return device.startsWith(kNamePrefix);
}

Result<QList<CaptureDevice>> VideoCaptureSource::devices()
{
    // A pipeline source lists its single device, with an empty vendor, without asking the monitor.
    if (!m_pipelineName.isEmpty())
        return QList<CaptureDevice>{
            {m_pipelineName, QString(), QStringLiteral("GStreamer"), QStringLiteral("视频")}};
    Result<std::vector<FoundDevice>> found = videoDevices();
    if (!found)
        return failure(found.error());
    QList<CaptureDevice> devices;
    for (const FoundDevice& each : *found)
        devices.append(each.description);
    return devices;
}

Result<std::shared_ptr<LiveVideo>> VideoCaptureSource::play(const QString& device) const
{
    if (const Result<> ready = initialiseGStreamer(); !ready)
        return failure(ready.error());
    GstElement* element = nullptr;
    QByteArray shaping;
    if (!m_pipelineName.isEmpty()) {
        GError* error = nullptr;
        // TRUE ghosts the description's unlinked pads, so the bin can be linked downstream as one
        // source element.
        element = gst_parse_bin_from_description(m_pipelineDescription.toUtf8().constData(), TRUE, &error);
        if (!element) {
            const QString cause = error ? QString::fromUtf8(error->message) : QString();
            g_clear_error(&error);
            return failure(QStringLiteral("视频源“") + device + QStringLiteral("”的设置有误：") + cause);
        }
    } else {
        Result<std::vector<FoundDevice>> found = videoDevices();
        if (!found)
            return failure(found.error());
        // Each play lists the devices again, so a device unplugged since devices() was called is
        // reported as not found.
        const auto chosen = std::find_if(found->begin(), found->end(), [&](const FoundDevice& each) {
            return each.description.name == device;
        });
        if (chosen == found->end())
            return failure(notFound(device));
        const Result<VideoFormat> format = formatOf(chosen->device.get());
        if (!format)
            return failure(QStringLiteral("无法打开视频源“") + device + QStringLiteral("”：") +
                           format.error());
        Result<QByteArray> shaped = shapingFor(*format);
        if (!shaped)
            return failure(QStringLiteral("无法打开视频源“") + device + QStringLiteral("”：") +
                           shaped.error());
        shaping = std::move(*shaped);
        // The element is created while found still holds the device's reference; found releases it
        // when play returns.
        element = gst_device_create_element(chosen->device.get(), nullptr);
        if (!element)
            return failure(notFound(device));
    }
    // Shaping stays empty for a pipeline source, whose description already ends in raw video.
    Result<std::unique_ptr<LiveVideo>> video = LiveVideo::start(element, shaping);
    if (!video)
        return failure(QStringLiteral("无法打开视频源“") + device + QStringLiteral("”：") + video.error());
    return std::shared_ptr<LiveVideo>(std::move(*video));
}

Result<VideoFormat> VideoCaptureSource::format(const QString& device) const
{
    Result<std::vector<FoundDevice>> found = videoDevices();
    if (!found)
        return failure(found.error());
    for (const FoundDevice& each : *found)
        if (each.description.name == device)
            return formatOf(each.device.get());
    return failure(notFound(device));
}

std::shared_ptr<LiveVideo> VideoCaptureSource::playing(const QString& device) const
{
    const std::lock_guard lock(m_mutex);
    // m_live is weak, so the source never keeps a video alive by itself. A video is reused only
    // while another holder keeps it, it belongs to the same device and it has not stopped.
    std::shared_ptr<LiveVideo> live = m_live.lock();
    return live && m_liveDevice == device && !live->hasStopped() ? live : nullptr;
}

Result<std::shared_ptr<LiveVideo>> VideoCaptureSource::startLive(const QString& device)
{
    // play() runs outside the lock and only the record of the new video is guarded, so a capture
    // on another thread waits just for that record.
    Result<std::shared_ptr<LiveVideo>> live = play(device);
    if (live) {
        const std::lock_guard lock(m_mutex);
        m_liveDevice = device;
        m_live = *live;
    }
    return live;
}

Result<QImage> VideoCaptureSource::acquire(const QString& device, const Progress& progress,
                                           const std::atomic_bool& cancelled)
{
    // progress gets -1 before any work, and gets 100 only once a picture is in hand.
    progress(-1);
    std::shared_ptr<LiveVideo> live = playing(device);
    if (!live) {
        // A video started here is not recorded in m_live, so it is released when acquire returns.
        Result<std::shared_ptr<LiveVideo>> started = play(device);
        if (!started)
            return failure(started.error());
        live = std::move(*started);
    }
    Result<QImage> picture = live->newestPicture(cancelled, kFirstFrameWait);
    if (picture)
        progress(100);
    return picture;
}
