#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// One of DCMTK's own servers, started by a test on 127.0.0.1 with a free port and
// stopped with this object.
class DicomTestServer
{
public:
    DicomTestServer() = default;
    ~DicomTestServer() { stop(); }
    DicomTestServer(const DicomTestServer&) = delete;
    DicomTestServer& operator=(const DicomTestServer&) = delete;

    // Runs `program arguments... port` and waits until it listens. Empty when it does,
    // else why not (a missing program names the Debian package).
    QString start(const QString& program, const QStringList& arguments);
    void stop();
    int port() const { return m_port; }

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// storescp receiving into a temporary folder.
struct TestPacs {
    QString start(const QStringList& options = {});
    // The files received so far, oldest first.
    QStringList receivedFiles() const;

    QTemporaryDir folder;
    DicomTestServer server;
};

// wlmscpfs serving worklist files made with dump2dcm from text dumps, under its AE title.
struct TestWorklist {
    explicit TestWorklist(QString title = QStringLiteral("WORKLIST"));
    // One scheduled step from a dump (dcmdump's text form; its values as they should
    // be stored, in the character set the dump declares). Empty when written, else why not.
    QString addEntry(const QString& name, const QByteArray& dump);
    QString start();

    QString aeTitle;
    QTemporaryDir folder;
    DicomTestServer server;
};

// dcmqrscp as an archive "ARCHIVE" that admits only the station AE title `knownStation`,
// as a PACS does that lets in only the stations registered with it.
struct TestArchive {
    QString start(const QString& knownStation);

    QTemporaryDir folder;
    DicomTestServer server;
};

// A validator of dicom3tools (dciodvfy, dcentvfy) run over files: its report (standard
// output and error together), or the reason it could not run in *error.
QString validatorReport(const QString& program, const QStringList& files, QString* error);
// The lines of a report that are errors or warnings.
QStringList validatorFindings(const QString& report);

// UTF-8 text in another encoding (iconv's name: "GB18030", "GB2312"), as a RIS writes it.
QByteArray recodedFromUtf8(const QByteArray& utf8, const char* encoding);

// dcmdump's listing of a file, or the reason in *error.
QString dcmdump(const QString& path, QString* error = nullptr);
// The first value of a tag ("0010,0010") in a listing: text inside brackets, numbers
// as written, "" when the element is empty, a null string when it is absent.
QString dumpValue(const QString& listing, const QString& tag);
// Runs a DCMTK tool; its standard output, or the reason in *error.
QByteArray runDicomTool(const QString& program, const QStringList& arguments, QString* error = nullptr);
