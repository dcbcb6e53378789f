#pragma once

#include "shared/Result.h"

#include <QImage>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class LiveVideo;

// One picture source a doctor can choose: its name (what the settings keep) and what
// the device says about itself.
struct CaptureDevice {
    QString name;
    QString vendor;
    QString model;
    QString type;
};

// Where captured pictures come from. Both calls may take long (a scanner warms up, a
// network search waits), so callers run them off the user-interface thread; one call
// at a time.
class CaptureSource
{
public:
    // How far an acquisition is: 0..100, or -1 while the picture's size is unknown.
    using Progress = std::function<void(int percent)>;

    virtual ~CaptureSource() = default;

    virtual Result<QList<CaptureDevice>> devices() = 0;
    // One colour picture from the named device. Stops with a failure when `cancelled`
    // turns true, when the device is missing or busy, or delivers nothing.
    virtual Result<QImage> acquire(const QString& device, const Progress& progress,
                                   const std::atomic_bool& cancelled) = 0;
    // Whether the named device has a moving picture (a video device).
    virtual bool hasLivePicture(const QString& device) const
    {
        Q_UNUSED(device);
        return false;
    }
    // The moving picture of a device that has one (a video device), playing, for the
    // doctor to watch until the moment of capture; null for a device that delivers
    // single pictures. Starting a device may take seconds: callers run it off the
    // user-interface thread. A capture from the device meanwhile takes the newest
    // frame of this very picture.
    virtual Result<std::shared_ptr<LiveVideo>> startLive(const QString& device)
    {
        Q_UNUSED(device);
        return std::shared_ptr<LiveVideo>();
    }
};
