#pragma once

#include "shared/Result.h"

#include <QByteArray>

// GStreamer is initialised once for the whole program, on first use; the failure says
// which part is missing so that the doctor's technician knows what to install.
Result<> initialiseGStreamer();

// The element that decodes MJPEG frames: the highest ranked hardware decoder when the
// computer has one, else the software decoder jpegdec. Named, not left to decodebin: a
// decoder that appears only once data flows comes too late for a PipeWire camera,
// which settles its format while it starts.
Result<QByteArray> jpegDecoding();
