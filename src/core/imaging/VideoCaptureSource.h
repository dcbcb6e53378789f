#pragma once

#include "imaging/CaptureSource.h"
#include "imaging/VideoFormat.h"

#include <memory>
#include <mutex>

// Video devices (capture cards and USB grabbers on the scanner's video output) as
// GStreamer's device monitor finds them. A device's name is "视频:" and the name it
// gives itself. A capture takes the newest frame of the live picture when that device
// is playing, else starts it for the first frame. A device plays in the format
// VideoFormat chooses from what it offers, MJPEG decoded.
class VideoCaptureSource final : public CaptureSource
{
public:
    VideoCaptureSource() = default;
    // One device, `name`, whose picture is the GStreamer pipeline `description` (its
    // last element gives raw video): a video source without a capture card.
    static std::unique_ptr<VideoCaptureSource> fromPipeline(const QString& name, const QString& description);

    // Whether `device` names one of this source's devices.
    bool owns(const QString& device) const;

    Result<QList<CaptureDevice>> devices() override;
    Result<QImage> acquire(const QString& device, const Progress& progress,
                           const std::atomic_bool& cancelled) override;
    Result<std::shared_ptr<LiveVideo>> startLive(const QString& device) override;
    bool hasLivePicture(const QString& device) const override { return owns(device); }

    // The format the named device of this computer is played in (see VideoFormat); it
    // asks the device monitor, so it may take a moment.
    Result<VideoFormat> format(const QString& device) const;

private:
    Result<std::shared_ptr<LiveVideo>> play(const QString& device) const;
    std::shared_ptr<LiveVideo> playing(const QString& device) const;

    QString m_pipelineName;
    QString m_pipelineDescription;
    mutable std::mutex m_mutex; // the live picture is started on one thread, captured on another
    QString m_liveDevice;
    std::weak_ptr<LiveVideo> m_live;
};
