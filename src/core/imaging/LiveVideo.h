#pragma once

#include "shared/Result.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct _GstElement;

// A running video picture. GStreamer turns each frame into 32-bit RGB on a thread of
// its own; only the newest frame is kept (the next one replaces it), so a viewer that
// is slow shows fewer frames but never falls behind. The listener hears on that thread
// and must only pass the news on (post an event), never call back into the video.
class LiveVideo final
{
public:
    struct Frame {
        QImage picture; // null when no frame has come yet
        // The source's own frame count where it gives one, else the count at the sink:
        // a gap between two frames taken means frames that were never shown.
        quint64 sequence = 0;
        std::chrono::steady_clock::time_point arrived;
    };
    struct Listener {
        // A frame came and none was announced since the last takeNewest(): at most one
        // announcement waits at any time.
        std::function<void()> frameReady;
        // The picture ended or failed (a pulled cable, an unplugged device), with the reason.
        std::function<void(const QString& reason)> stopped;
    };

    // Plays `source` (a GStreamer element or bin with one source pad; owned from here on)
    // and waits until it plays or fails. `shaping`, when given, is the pipeline text put
    // between the source and the conversion ("capsfilter caps=… ! jpegdec").
    static Result<std::unique_ptr<LiveVideo>> start(_GstElement* source, const QByteArray& shaping = {});
    // Stops the device and waits for GStreamer's threads, which may take a moment: the
    // windows call it off their thread. No frame or news comes after it; the
    // destructor closes a video not closed yet.
    void close();
    ~LiveVideo();
    LiveVideo(const LiveVideo&) = delete;
    LiveVideo& operator=(const LiveVideo&) = delete;

    // Replaces the listener; the old one is not called after this returns. A video that
    // has already stopped tells the new listener at once.
    void listen(Listener listener);
    // The newest frame; announcements start again.
    Frame takeNewest();
    // The newest picture, waiting for the first one up to `timeout`; fails when the
    // video stopped, nothing came in time, or `cancelled` turned true.
    Result<QImage> newestPicture(const std::atomic_bool& cancelled, std::chrono::milliseconds timeout);
    // Whether the picture ended, failed or was closed.
    bool hasStopped() const;

private:
    struct Pipeline;
    LiveVideo();
    void keep(Frame frame);
    void stop(const QString& reason);
    // A device that vanishes (a camera unplugged, a PipeWire stream gone) may send no
    // message at all: a picture that stays away too long counts as lost.
    void watchForSilence();

    std::unique_ptr<Pipeline> m_pipeline;
    mutable std::mutex m_mutex;
    std::condition_variable m_frameCame;
    Frame m_newest;
    Listener m_listener;
    quint64 m_framesAtSink = 0;
    QString m_stopReason;
    bool m_stopped = false;
    bool m_announced = false;
    bool m_closing = false;
    std::chrono::steady_clock::time_point m_playingSince;
    std::condition_variable m_closingCame;
    std::thread m_silenceWatch;
};
