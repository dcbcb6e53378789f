#pragma once

#include "imaging/CaptureSource.h"

#include <QMutex>

// Scanners and still-picture devices through SANE. The library is initialised for the
// lifetime of this object (so only one should exist at a time); its configuration
// folder follows SANE_CONFIG_DIR as SANE itself reads it.
//
// A capture asks for colour at 8 bits per sample and the device's whole scan area,
// keeps the device's own resolution, and takes single-pass and three-pass frames,
// grey and 16-bit samples alike, into a 24-bit picture.
class SaneCaptureSource final : public CaptureSource
{
public:
    SaneCaptureSource();
    ~SaneCaptureSource() override;
    SaneCaptureSource(const SaneCaptureSource&) = delete;
    SaneCaptureSource& operator=(const SaneCaptureSource&) = delete;

    Result<QList<CaptureDevice>> devices() override;
    Result<QImage> acquire(const QString& device, const Progress& progress,
                           const std::atomic_bool& cancelled) override;

private:
    bool m_initialised = false;
    QMutex m_mutex; // SANE is called from one thread at a time
};
