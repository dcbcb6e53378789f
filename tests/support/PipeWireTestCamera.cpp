/*
 * Runs a private D-Bus bus, PipeWire and WirePlumber as child processes that share one process
 * group and one temporary runtime folder. A gst-launch pipeline then publishes a solid-colour test
 * source as a camera. start() must come first: it checks the tools, starts the three services in
 * order and points this process's PIPEWIRE_RUNTIME_DIR at the folder. After that, startCamera()
 * and unplugCamera() can be repeated. stop() or the destructor ends the group, restores the
 * variable and deletes the folder, and a detached bash watcher cleans up if this program dies.
 */
#include "PipeWireTestCamera.h"

#include "imaging/VideoCaptureSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <functional>
#include <signal.h>
#include <unistd.h>

namespace
{
// Upper limit in milliseconds for process starts, readiness polls, gst-inspect runs and waiting
// for a killed camera.
constexpr int kReadyWaitMs = 20000;
const QString kPackages = QStringLiteral(
    " (Debian packages dbus-daemon, pipewire, pipewire-bin, wireplumber, gstreamer1.0-pipewire and "
    "gstreamer1.0-tools, see tools/build.sh)");

// Polls ready every 50 ms. It returns false only after a failed check made once the deadline has
// passed, so a check that succeeds at the deadline still counts.
bool waitFor(const std::function<bool()>& ready)
{
    const QDeadlineTimer deadline(kReadyWaitMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}
} // namespace

PipeWireTestCamera::~PipeWireTestCamera()
{
    stop();
}

QString PipeWireTestCamera::start()
{
    // A missing tool is reported by name, with the package hint, before anything has been started.
    for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "gst-launch-1.0"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program)) + kPackages;
    // gst-inspect-1.0 exits nonzero for an unknown element, so a clean exit confirms both PipeWire
    // elements are present.
    for (const char* element : {"pipewiresrc", "pipewiresink"}) {
        QProcess inspect;
        inspect.start(QStringLiteral("gst-inspect-1.0"), {QString::fromLatin1(element)});
        if (!inspect.waitForFinished(kReadyWaitMs) || inspect.exitStatus() != QProcess::NormalExit ||
            inspect.exitCode() != 0)
            return QStringLiteral("GStreamer has no element %1").arg(QString::fromLatin1(element)) +
                   kPackages;
    }
    // Saved before anything changes so stop() can restore it. A null array means the variable was
    // unset.
    m_previousRuntime = qgetenv("PIPEWIRE_RUNTIME_DIR");
    if (!m_runtime.isValid())
        return QStringLiteral("cannot make a runtime folder: ") + m_runtime.errorString();
    // Restricts the runtime folder to its owner before any socket is created in it.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_bus = std::make_unique<QProcess>();
    const QString bus = m_runtime.filePath(QStringLiteral("bus"));
    // The bus socket file appearing in the folder shows that the daemon is ready. As the first
    // process started, the bus becomes the group leader.
    if (QString failed =
            startProcess(*m_bus, QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--address=unix:path=") + bus},
                         bus);
        !failed.isEmpty())
        return failed;
    // Started only after the bus has set m_group, because the watcher script kills the group by
    // that number.
    endWhenThisProgramEnds();
    m_pipewire = std::make_unique<QProcess>();
    // PipeWire counts as ready once its pipewire-0 socket exists in the runtime folder.
    if (QString failed = startProcess(*m_pipewire, QStringLiteral("pipewire"), {},
                                      m_runtime.filePath(QStringLiteral("pipewire-0")));
        !failed.isEmpty())
        return failed;
    m_sessionManager = std::make_unique<QProcess>();
    // WirePlumber has no ready file, so startProcess only checks that it started and is still
    // running.
    if (QString failed = startProcess(*m_sessionManager, QStringLiteral("wireplumber"), {}, QString());
        !failed.isEmpty())
        return failed;
    // Set last, so this process joins the private PipeWire only once all three services run.
    // Children have this variable removed in startProcess.
    qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    return {};
}

QString PipeWireTestCamera::startProcess(QProcess& process, const QString& program,
                                         const QStringList& arguments, const QString& readyFile)
{
    // Each child sees the private runtime folder and bus, and never the PIPEWIRE_RUNTIME_DIR this
    // program may have set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_runtime.filePath(QStringLiteral("bus")));
    environment.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Each program's output is appended to <program>.log in the runtime folder. The log is read
    // back below if the program ends early.
    process.setStandardOutputFile(m_runtime.filePath(program + QStringLiteral(".log")), QIODevice::Append);
    // The first process leads the group; the others join it.
    const pid_t group = pid_t(m_group);
    // While m_group is 0, the child calls setpgid(0, 0) and leads a new group. Later children join
    // the group with the leader's number.
    process.setChildProcessModifier([group] { ::setpgid(0, group); });
    process.start(program, arguments);
    if (!process.waitForStarted(kReadyWaitMs))
        return program + QStringLiteral(" did not start: ") + process.errorString();
    // Only the first process started sets m_group.
    if (m_group == 0)
        m_group = process.processId();
    // Waits until the ready file exists or the process exits. The exit case falls through to the
    // log check below.
    if (!readyFile.isEmpty() &&
        !waitFor([&] { return QFile::exists(readyFile) || process.state() == QProcess::NotRunning; }))
        return program + QStringLiteral(" did not get ready");
    if (process.state() == QProcess::NotRunning) {
        QFile log(m_runtime.filePath(program + QStringLiteral(".log")));
        log.open(QIODevice::ReadOnly);
        // Returns the last 2000 bytes of the log as the reason the program ended.
        return program + QStringLiteral(" ended at start: ") +
               QString::fromLocal8Bit(log.readAll().right(2000));
    }
    return {};
}

void PipeWireTestCamera::endWhenThisProgramEnds() const
{
    // While the test program lives and the runtime folder is there, nothing happens;
    // stop() removes the folder, a crash leaves it for the watcher to end the group.
    const QString script = QStringLiteral("exec </dev/null >/dev/null 2>&1; "
                                          "while kill -0 %1 && [ -d '%2' ]; do sleep 1; done; "
                                          "if [ -d '%2' ]; then kill -KILL -- -%3; rm -rf '%2'; fi")
                               .arg(QCoreApplication::applicationPid())
                               .arg(m_runtime.path())
                               .arg(m_group);
    QProcess::startDetached(QStringLiteral("bash"), {QStringLiteral("-c"), script});
}

QString PipeWireTestCamera::startCamera(Coding coding, const QColor& colour, const QSize& size)
{
    // Replaces any running camera, so a second call swaps the source.
    unplugCamera();
    const QString format =
        QStringLiteral("width=%1,height=%2,framerate=30/1").arg(size.width()).arg(size.height());
    QStringList pipeline{
        QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("pattern=solid-color"),
        QStringLiteral("foreground-color=0xff%1").arg(colour.rgb() & 0xffffff, 6, 16, QLatin1Char('0')),
        QStringLiteral("!")};
    if (coding == Coding::Raw)
        pipeline << QStringLiteral("video/x-raw,format=YUY2,") + format;
    else // in JPEG's own colours (full-range BT.601), as grabbers encode
        pipeline << QStringLiteral("video/x-raw,format=I420,colorimetry=1:4:0:0,") + format
                 << QStringLiteral("!") << QStringLiteral("jpegenc") << QStringLiteral("!")
                 << QStringLiteral("image/jpeg,") + format;
    // The sink offers the stream with media.class Video/Source and Name as its node description.
    pipeline << QStringLiteral("!") << QStringLiteral("pipewiresink") << QStringLiteral("mode=provide")
             << QStringLiteral("stream-properties=props,media.class=Video/Source,node.description=") + Name;
    m_camera = std::make_unique<QProcess>();
    if (QString failed = startProcess(*m_camera, QStringLiteral("gst-launch-1.0"), pipeline, QString());
        !failed.isEmpty())
        return failed;
    // Listed once PipeWire and WirePlumber have taken the camera in.
    const QString listed = QStringLiteral("视频:") + Name;
    QString seen;
    // Polls the device list until the camera shows up or gst-launch exits. The last listing error
    // is kept in seen for the failure message.
    const bool found = waitFor([&] {
        const Result<QList<CaptureDevice>> devices = VideoCaptureSource().devices();
        if (!devices)
            seen = devices.error();
        else if (std::any_of(devices->begin(), devices->end(),
                             [&](const CaptureDevice& device) { return device.name == listed; }))
            return true;
        return m_camera->state() == QProcess::NotRunning;
    });
    // A camera that was listed but has since ended also counts as a failure.
    if (!found || m_camera->state() == QProcess::NotRunning) {
        QFile log(m_runtime.filePath(QStringLiteral("gst-launch-1.0.log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("the device monitor does not list %1 (%2): %3")
            .arg(listed, seen, QString::fromLocal8Bit(log.readAll().right(2000)));
    }
    return {};
}

void PipeWireTestCamera::unplugCamera()
{
    if (!m_camera)
        return;
    // Uses kill rather than terminate, so the stream ends abruptly.
    m_camera->kill();
    m_camera->waitForFinished(kReadyWaitMs);
    m_camera.reset();
}

void PipeWireTestCamera::stop()
{
    unplugCamera();
    // The whole group, while its leader (the bus) still runs and holds the group's number:
    // whatever the programs started themselves ends too.
    if (m_bus && m_bus->state() != QProcess::NotRunning)
        ::kill(-pid_t(m_group), SIGTERM);
    // Waits for the services in reverse start order and kills any that have not ended within 5 s.
    for (std::unique_ptr<QProcess>* process : {&m_sessionManager, &m_pipewire, &m_bus}) {
        if (!*process)
            continue;
        if (!(*process)->waitForFinished(5000))
            (*process)->kill();
        (*process)->waitForFinished(5000);
        process->reset();
    }
    // Runs only after a start that got a process going. It restores the variable to its value
    // before start(), or unsets it when there was none.
    if (m_group != 0) {
        m_group = 0;
        if (m_previousRuntime.isNull())
            qunsetenv("PIPEWIRE_RUNTIME_DIR");
        else
            qputenv("PIPEWIRE_RUNTIME_DIR", m_previousRuntime);
    }
    // Removing the folder also ends the watcher's loop without it killing anything.
    m_runtime.remove();
}
