/*
 * Combines a still-picture source and a video source into one; owner() sends each device call to
 * the video source when it claims the name, and to the stills source otherwise.
 */
#include "imaging/CaptureSources.h"

CaptureSources::CaptureSources(std::unique_ptr<CaptureSource> stills,
                               std::unique_ptr<VideoCaptureSource> video)
    : m_stills(std::move(stills)), m_video(std::move(video))
{
}

Result<QList<CaptureDevice>> CaptureSources::devices()
{
    Result<QList<CaptureDevice>> stills = m_stills->devices();
    const Result<QList<CaptureDevice>> video = m_video->devices();
    // A kind that cannot be searched does not hide the devices of the other.
    if (stills && video)
        return *stills + *video;
    if (video && !video->isEmpty())
        return video;
    if (stills && !stills->isEmpty())
        return stills;
    // When both searches fail, their two causes are joined.
    if (!stills && !video)
        return failure(stills.error() + QStringLiteral("；") + video.error());
    // Here one search failed and the other found nothing, so the failure is reported; for example,
    // no stills plus a video error gives the video error.
    return stills ? failure(video.error()) : failure(stills.error());
}

Result<QImage> CaptureSources::acquire(const QString& device, const Progress& progress,
                                       const std::atomic_bool& cancelled)
{
    return owner(device).acquire(device, progress, cancelled);
}

Result<std::shared_ptr<LiveVideo>> CaptureSources::startLive(const QString& device)
{
    return owner(device).startLive(device);
}

bool CaptureSources::hasLivePicture(const QString& device) const
{
    return owner(device).hasLivePicture(device);
}

CaptureSource& CaptureSources::owner(const QString& device) const
{
    if (m_video->owns(device))
        return *m_video;
    return *m_stills;
}
