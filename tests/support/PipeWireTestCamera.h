#pragma once

#include <QColor>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A video camera without hardware, reached the way the program reaches a desktop's
// cameras: a private PipeWire (with its session manager WirePlumber and a D-Bus
// session bus of its own) in a temporary runtime folder, and GStreamer's test source
// offered there as a camera named "TestCam" that shows one colour. This program's
// PipeWire clients go to it (PIPEWIRE_RUNTIME_DIR) while it runs. Everything it
// starts runs in one process group, ended by stop(), by the destructor, or by a
// watcher a second after the test program is gone (a crash included).
class PipeWireTestCamera final
{
public:
    static inline const QString Name = QStringLiteral("TestCam");
    enum class Coding { Raw, Mjpeg };

    PipeWireTestCamera() = default;
    ~PipeWireTestCamera();
    PipeWireTestCamera(const PipeWireTestCamera&) = delete;
    PipeWireTestCamera& operator=(const PipeWireTestCamera&) = delete;

    // Starts the bus, PipeWire and WirePlumber; empty when they run, else why not (a
    // missing program names its package). Call it before the test program first lists
    // video devices: GStreamer's device monitor is started then, once, and a PipeWire
    // that is not running at that moment stays out of it.
    QString start();
    // Offers the camera: `colour` at `size` and 30 frames a second, as raw YUY2 video or
    // as MJPEG only. Empty once GStreamer's device monitor lists it, else why not.
    QString startCamera(Coding coding, const QColor& colour, const QSize& size);
    // Ends the camera's process at once, as a pulled cable ends a grabber.
    void unplugCamera();
    void stop();

private:
    QString startProcess(QProcess& process, const QString& program, const QStringList& arguments,
                         const QString& readyFile);
    void endWhenThisProgramEnds() const;

    QTemporaryDir m_runtime{QStringLiteral("/tmp/echo-pipewire-XXXXXX")};
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_pipewire;
    std::unique_ptr<QProcess> m_sessionManager;
    std::unique_ptr<QProcess> m_camera;
    qint64 m_group = 0; // the process group of everything started here
    QByteArray m_previousRuntime;
};
