/*
 * Runs DCMTK servers and tools for tests as child processes. DicomTestServer starts a server on a
 * free loopback port and polls until the port accepts connections. TestPacs, TestWorklist and
 * TestArchive each prepare files in their temporary folder and then hand a command line to that
 * server. The free functions run DCMTK and dicom3tools command-line programs, turning a failure to
 * start or a failed run into a reason string, and parse dcmdump listings and validator reports.
 * Every wait on a process is bounded by a timeout.
 */
#include "DicomTestPeers.h"

#include "Loopback.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <iconv.h>

namespace
{

// Appended to start failures so that a missing tool names where to get it.
const QString kDcmtkPackageHint =
    QStringLiteral(" (DCMTK's tools: Debian package dcmtk, see tools/build.sh)");

} // namespace

// Each attempt picks a port, appends it as the last argument, and polls every 20 ms for up to 10 s
// until the port accepts or the process exits. A program that cannot start ends the loop at once.
// One that starts but never listens is stopped and retried, up to 3 times, and the last reason is
// returned.
QString DicomTestServer::start(const QString& program, const QStringList& arguments)
{
    // Stops any process this object already runs, so a second start leaves only one server.
    stop();
    QString reason;
    // Another program may take the free port between asking and binding: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = Loopback::freePort();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(program, arguments + QStringList{QString::number(m_port)});
        if (!m_process->waitForStarted(5000)) {
            reason = program + QStringLiteral(" could not be started: ") + m_process->errorString() +
                     kDcmtkPackageHint;
            m_process.reset();
            return reason;
        }
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running &&
               !Loopback::accepts(m_port))
            QThread::msleep(20);
        // Checked again because the loop also ends on the deadline or on process exit.
        if (m_process->state() == QProcess::Running && Loopback::accepts(m_port))
            return {};
        // With merged channels, readAll returns the server's output and error text together,
        // explaining why it did not listen.
        reason = program + QStringLiteral(" is not listening on port ") + QString::number(m_port) +
                 QStringLiteral(": ") + QString::fromLocal8Bit(m_process->readAll());
        stop();
    }
    return reason;
}

// Requests termination, then kills the process if it has not finished within 5 s. Does nothing
// without a process. Both the destructor and start rely on it.
void DicomTestServer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

// storescp's -od option sets the directory for received objects, so they land in folder.
QString TestPacs::start(const QStringList& options)
{
    return server.start(QStringLiteral("storescp"),
                        options + QStringList{QStringLiteral("-od"), folder.path()});
}

// Sorting by modification time, reversed, puts the oldest file first.
QStringList TestPacs::receivedFiles() const
{
    QStringList files;
    const QFileInfoList entries = QDir(folder.path()).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries)
        files.append(entry.absoluteFilePath());
    return files;
}

// Creates the AE title's subfolder under folder. addEntry writes its files there, and start points
// wlmscpfs at folder with -dfp.
TestWorklist::TestWorklist(QString title) : aeTitle(std::move(title))
{
    QDir(folder.path()).mkpath(aeTitle);
    // wlmscpfs locks this file while it searches.
    QFile lock(QDir(folder.path()).filePath(aeTitle + QStringLiteral("/lockfile")));
    // Opening for writing creates an empty file. lock closes it when it goes out of scope.
    lock.open(QIODevice::WriteOnly);
}

// Writes the dump to a .dump file, converts it with dump2dcm into a .wl file of the same name
// beside it, then deletes the dump.
QString TestWorklist::addEntry(const QString& name, const QByteArray& dump)
{
    const QDir entries(QDir(folder.path()).filePath(aeTitle));
    const QString dumpPath = entries.filePath(name + QStringLiteral(".dump"));
    QFile file(dumpPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(dump) != dump.size())
        return QStringLiteral("cannot write ") + dumpPath;
    file.close();
    QString error;
    runDicomTool(QStringLiteral("dump2dcm"),
                 {QStringLiteral("-g"), dumpPath, entries.filePath(name + QStringLiteral(".wl"))}, &error);
    // The dump is removed whether or not the conversion worked. The returned error is empty on
    // success.
    QFile::remove(dumpPath);
    return error;
}

QString TestWorklist::start()
{
    // -csk: answers carry the character set of the files; -s: no child processes to outlive the test.
    return server.start(QStringLiteral("wlmscpfs"), {QStringLiteral("-s"), QStringLiteral("-csk"),
                                                     QStringLiteral("-dfp"), folder.path()});
}

// Writes a dcmqrscp configuration and starts the server with it. The AE table gives access to
// ARCHIVE only through the host entry carrying knownStation, and stores objects in the db
// subfolder.
QString TestArchive::start(const QString& knownStation)
{
    const QDir dir(folder.path());
    dir.mkpath(QStringLiteral("db"));
    QFile config(dir.filePath(QStringLiteral("dcmqrscp.cfg")));
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + config.fileName();
    // The port comes from the command line; the peer's host is what the server finds
    // for 127.0.0.1.
    config.write(QStringLiteral("NetworkTCPPort = 104\nMaxPDUSize = 16384\nMaxAssociations = 4\n"
                                "HostTable BEGIN\nregistered = (%1, localhost, 104)\nHostTable END\n"
                                "VendorTable BEGIN\nVendorTable END\n"
                                "AETable BEGIN\nARCHIVE %2 RW (10, 64mb) registered\nAETable END\n")
                     .arg(knownStation, dir.filePath(QStringLiteral("db")))
                     .toUtf8());
    config.close();
    return server.start(QStringLiteral("dcmqrscp"),
                        {QStringLiteral("-s"), QStringLiteral("-c"), config.fileName()});
}

// Converts with a single iconv call into a buffer twice the input's byte count. It then truncates
// the buffer by the room outLeft reports as unused.
QByteArray recodedFromUtf8(const QByteArray& utf8, const char* encoding)
{
    iconv_t converter = iconv_open(encoding, "UTF-8");
    QByteArray out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* outPointer = out.data();
    size_t outLeft = size_t(out.size());
    iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// Returns the merged output once the validator has finished or 60 s have passed. The exit code is
// not examined: callers read findings from the text.
QString validatorReport(const QString& program, const QStringList& files, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, files);
    if (!process.waitForStarted(5000)) {
        *error = program + QStringLiteral(" could not be started: ") + process.errorString() +
                 QStringLiteral(" (dicom3tools' validators: Debian package dicom3tools, see tools/build.sh)");
        return {};
    }
    process.waitForFinished(60000);
    error->clear();
    return QString::fromUtf8(process.readAll());
}

// Keeps, trimmed, the lines that begin with "Error" or "Warning".
QStringList validatorFindings(const QString& report)
{
    QStringList findings;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Error")) || line.startsWith(QLatin1String("Warning")))
            findings.append(line.trimmed());
    }
    return findings;
}

// error may be null here. An abnormal exit or a non-zero exit code gives an empty array, with the
// tool's standard error text as the reason.
QByteArray runDicomTool(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        if (error)
            *error = program + QStringLiteral(" could not be started: ") + process.errorString() +
                     kDcmtkPackageHint;
        return {};
    }
    process.waitForFinished(30000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    if (error)
        error->clear();
    return process.readAllStandardOutput();
}

// The listing is decoded as UTF-8.
QString dcmdump(const QString& path, QString* error)
{
    return QString::fromUtf8(runDicomTool(QStringLiteral("dcmdump"), {path}, error));
}

// The tag is lower-cased and wrapped in parentheses to match the start of a trimmed line, so
// "0010,0010" finds "(0010,0010)". Only the first matching line counts. In the example line,
// mid(2) drops the two-letter VR and the text before '#' keeps the bracketed value.
QString dumpValue(const QString& listing, const QString& tag)
{
    const QString key = QLatin1Char('(') + tag.toLower() + QLatin1Char(')');
    for (const QString& rawLine : listing.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(key))
            continue;
        // "(0010,0010) PN [王^小明]   # 10, 1 PatientName"
        QString value = line.mid(key.size()).trimmed().mid(2).trimmed();
        value = value.section(QLatin1Char('#'), 0, 0).trimmed();
        // dcmdump prints this text for an empty element. Returning an empty but non-null string
        // tells it apart from an absent tag, which yields a null QString.
        if (value.startsWith(QLatin1String("(no value available)")))
            return QStringLiteral("");
        // Takes the text between the first '[' and the last ']'.
        if (value.startsWith(QLatin1Char('[')))
            return value.mid(1, value.lastIndexOf(QLatin1Char(']')) - 1);
        return value;
    }
    return {};
}
