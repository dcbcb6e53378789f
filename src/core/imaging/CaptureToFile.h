#pragma once

#include "imaging/CaptureSource.h"

#include <QImage>
#include <QString>

// A capture as the image window runs it off the user-interface thread: one picture
// from the device, written as a 24-bit BMP file under a name of its own in the image
// folder. Nothing is written unless a picture came.
struct CapturedPicture {
    QImage picture;
    QString path;
};

struct CaptureRequest {
    QString device;
    QString folder;   // the image folder setting as stored
    QString baseName; // from the moment the capture was asked for
};

Result<CapturedPicture> captureToFile(CaptureSource& source, const CaptureRequest& request,
                                      const CaptureSource::Progress& progress,
                                      const std::atomic_bool& cancelled);
