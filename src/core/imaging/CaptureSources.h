#pragma once

#include "imaging/CaptureSource.h"
#include "imaging/VideoCaptureSource.h"

#include <memory>

// Every picture source the doctor can choose, behind one: still-picture devices and
// video devices, listed together; each call goes to the one that owns the device.
class CaptureSources final : public CaptureSource
{
public:
    CaptureSources(std::unique_ptr<CaptureSource> stills, std::unique_ptr<VideoCaptureSource> video);

    Result<QList<CaptureDevice>> devices() override;
    Result<QImage> acquire(const QString& device, const Progress& progress,
                           const std::atomic_bool& cancelled) override;
    Result<std::shared_ptr<LiveVideo>> startLive(const QString& device) override;
    bool hasLivePicture(const QString& device) const override;

private:
    CaptureSource& owner(const QString& device) const;

    std::unique_ptr<CaptureSource> m_stills;
    std::unique_ptr<VideoCaptureSource> m_video;
};
