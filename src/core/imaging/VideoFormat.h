#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// The format a video device is played in, chosen from what it offers: the largest
// picture it delivers at 25 frames a second or more (an ultrasound picture moves), raw
// video before MJPEG at the same size (no decoding, no compression blur). Most USB
// grabbers give their full size only as MJPEG, which is then decoded.
struct VideoFormat {
    enum class Coding { Raw, Jpeg };

    Coding coding = Coding::Raw;
    QSize size;
    int rateNumerator = 0;
    int rateDenominator = 1;

    // GStreamer caps that hold the device to this format.
    QByteArray caps() const;
    // For the settings page: "1920×1080，30 帧/秒，MJPEG".
    QString description() const;
    double framesPerSecond() const { return double(rateNumerator) / rateDenominator; }

    // The best format among the device's capabilities (GStreamer caps as text); fails,
    // naming what the device offers, when it gives neither raw video nor MJPEG.
    static Result<VideoFormat> choose(const QByteArray& deviceCaps);
};
