#include "DicomTestPeers.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "dicom/DicomNetwork.h"
#include "dicom/PacsExport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTest>

#include <iconv.h>

// Worklist queries, connection tests and sending a report against DCMTK's own servers.
class DicomNetworkTest : public QObject
{
    Q_OBJECT
private:
    const QDate day{2002, 6, 9};

    struct Entry {
        QByteArray characterSet = "ISO_IR 192";
        QString name;
        QString patientId;
        QString modality = QStringLiteral("US");
        QDate date{2002, 6, 9};
        QString time = QStringLiteral("080000");
        QString accession;
        QString studyUid = QStringLiteral("1.2.826.0.1.3680043.2.1125.1");
        QString department;
        QString referrer;
        QString admission;
    };

    // A worklist file's dump: values in UTF-8, or recoded into GB18030 when the entry says so.
    static QByteArray dump(const Entry& e)
    {
        const QString text = QStringLiteral("(0008,0005) CS [%1]\n"
                                            "(0008,0050) SH [%2]\n"
                                            "(0008,0090) PN [%3]\n"
                                            "(0010,0010) PN [%4]\n"
                                            "(0010,0020) LO [%5]\n"
                                            "(0010,0030) DA [19800101]\n"
                                            "(0010,0040) CS [F]\n"
                                            "(0020,000d) UI [%6]\n"
                                            "(0032,1032) PN\n"
                                            "(0032,1033) LO [%7]\n"
                                            "(0032,1060) LO [腹部超声]\n"
                                            "(0038,0010) LO [%8]\n"
                                            "(0040,0100) SQ\n"
                                            "(fffe,e000) -\n"
                                            "(0008,0060) CS [%9]\n"
                                            "(0040,0001) AE [US1]\n"
                                            "(0040,0002) DA [%10]\n"
                                            "(0040,0003) TM [%11]\n"
                                            "(0040,0006) PN\n"
                                            "(0040,0007) LO [肝胆脾]\n"
                                            "(0040,0009) SH [SPS1]\n"
                                            "(fffe,e00d) -\n"
                                            "(fffe,e0dd) -\n"
                                            "(0040,1001) SH [RP1]\n")
                                 .arg(QString::fromLatin1(e.characterSet), e.accession, e.referrer, e.name,
                                      e.patientId, e.studyUid, e.department, e.admission, e.modality)
                                 .arg(e.date.toString(QStringLiteral("yyyyMMdd")), e.time);
        const QByteArray utf8 = text.toUtf8();
        return e.characterSet == "GB18030" ? toGb18030(utf8) : utf8;
    }

    static QByteArray toGb18030(const QByteArray& utf8)
    {
        iconv_t converter = iconv_open("GB18030", "UTF-8");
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

    static QString writePicture(const QString& path, const QSize& size, const char* format)
    {
        QImage picture(size, QImage::Format_RGB32);
        // Every pixel different, so a swapped channel, a shifted row or a lost line shows.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x + y) % 256));
        picture.save(path, format, 100);
        return path;
    }

    // The picture DCMTK itself decodes from a stored object.
    static QImage storedPicture(const QString& file, const QString& pngPath)
    {
        QString error;
        runDicomTool(QStringLiteral("dcm2pnm"), {QStringLiteral("+on"), file, pngPath}, &error);
        [&] { QVERIFY2(error.isEmpty(), qPrintable(error)); }();
        return QImage(pngPath).convertToFormat(QImage::Format_RGB32);
    }

    static ReportRecord sampleReport(const TestEnvironment& env)
    {
        ReportRecord report;
        report.patientName = QStringLiteral("王小明");
        report.sex = QStringLiteral("男");
        report.birthDate = QDate(1980, 1, 1);
        report.examDate = QDate(2002, 6, 9);
        report.examNo = QStringLiteral("609");
        report.outpatientNo = QStringLiteral("609");
        report.referringDoctor = QStringLiteral("李医生");
        report.examDoctor = QStringLiteral("赵医生");
        report.examPart = QStringLiteral("肝、胆、脾");
        report.imagePath1 = writePicture(env.path(QStringLiteral("odd.bmp")), {33, 17}, "BMP");
        report.imagePath2 = writePicture(env.path(QStringLiteral("scan.jpg")), {64, 48}, "JPEG");
        report.imagePath4 = writePicture(env.path(QStringLiteral("scan.png")), {40, 30}, "PNG");
        return report;
    }

    static DicomSettings settingsFor(const DicomPeer& pacs)
    {
        DicomSettings settings;
        settings.stationAeTitle = QStringLiteral("ECHO");
        settings.pacs = pacs;
        return settings;
    }

    static DicomPeer local(const QString& aeTitle, int port)
    {
        return {aeTitle, QStringLiteral("127.0.0.1"), port};
    }

    // The received objects by SOP class: pictures in slot order, then the reports.
    struct Received {
        QStringList pictures;
        QStringList reports;
    };
    static Received received(const TestPacs& pacs)
    {
        Received result;
        QMap<int, QString> pictures;
        for (const QString& file : pacs.receivedFiles()) {
            const QString listing = dcmdump(file);
            if (dumpValue(listing, QStringLiteral("0008,0016")) ==
                QLatin1String("=SecondaryCaptureImageStorage"))
                pictures.insert(dumpValue(listing, QStringLiteral("0020,0013")).toInt(), file);
            else
                result.reports.append(file);
        }
        result.pictures = pictures.values();
        return result;
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void worklistReturnsTheDaysUltrasoundPatients()
    {
        TestWorklist worklist;
        Entry wang;
        wang.name = QStringLiteral("Wang^Xiaoming=王^小明");
        wang.patientId = QStringLiteral("12345");
        wang.accession = QStringLiteral("A1001");
        wang.department = QStringLiteral("消化内科");
        wang.referrer = QStringLiteral("李^医生");
        wang.admission = QStringLiteral("67890");
        wang.time = QStringLiteral("093000");
        Entry zhao; // a RIS that writes GB18030
        zhao.characterSet = "GB18030";
        zhao.name = QStringLiteral("赵^丽");
        zhao.patientId = QStringLiteral("P-77");
        zhao.studyUid = QStringLiteral("1.2.826.0.1.3680043.2.1125.2");
        zhao.time = QStringLiteral("081500");
        Entry ct; // another modality
        ct.name = QStringLiteral("张^三");
        ct.patientId = QStringLiteral("3");
        ct.modality = QStringLiteral("CT");
        Entry tomorrow;
        tomorrow.name = QStringLiteral("李^四");
        tomorrow.patientId = QStringLiteral("4");
        tomorrow.date = day.addDays(1);
        for (const auto& [file, entry] : {std::pair{QStringLiteral("wang"), wang},
                                          {QStringLiteral("zhao"), zhao},
                                          {QStringLiteral("ct"), ct},
                                          {QStringLiteral("tomorrow"), tomorrow}}) {
            const QString error = worklist.addEntry(file, dump(entry));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        const QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const DicomPeer peer = local(worklist.aeTitle, worklist.server.port());

        const auto all = DicomNetwork::findScheduledPatients(QStringLiteral("ECHO"), peer, {day, {}});
        VERIFY_SUCCEEDS(all);
        QCOMPARE(all->size(), 2);
        // In scheduled order: 08:15 before 09:30.
        const ScheduledPatient& first = all->at(0);
        QCOMPARE(first.patientName, QStringLiteral("赵丽"));
        QCOMPARE(first.patientId, QStringLiteral("P-77"));
        const ScheduledPatient& second = all->at(1);
        QCOMPARE(second.patientName, QStringLiteral("王小明"));
        QCOMPARE(second.personName, QStringLiteral("Wang^Xiaoming=王^小明"));
        QCOMPARE(second.sex, QStringLiteral("女"));
        QCOMPARE(second.birthDate, QDate(1980, 1, 1));
        QCOMPARE(second.patientId, QStringLiteral("12345"));
        QCOMPARE(second.admissionId, QStringLiteral("67890"));
        QCOMPARE(second.department, QStringLiteral("消化内科"));
        QCOMPARE(second.referringDoctor, QStringLiteral("李医生"));
        QCOMPARE(second.accessionNumber, QStringLiteral("A1001"));
        QCOMPARE(second.studyInstanceUid, QStringLiteral("1.2.826.0.1.3680043.2.1125.1"));
        QCOMPARE(second.procedure, QStringLiteral("腹部超声"));
        QCOMPARE(second.scheduledTime, QTime(9, 30));

        const auto named =
            DicomNetwork::findScheduledPatients(QStringLiteral("ECHO"), peer, {day, QStringLiteral("小明")});
        VERIFY_SUCCEEDS(named);
        QCOMPARE(named->size(), 1);
        QCOMPARE(named->at(0).patientName, QStringLiteral("王小明"));

        const auto nextDay =
            DicomNetwork::findScheduledPatients(QStringLiteral("ECHO"), peer, {day.addDays(1), {}});
        VERIFY_SUCCEEDS(nextDay);
        QCOMPARE(nextDay->size(), 1);
        QCOMPARE(nextDay->at(0).patientName, QStringLiteral("李四"));
    }

    void connectionTestTellsWhatIsWrong()
    {
        TestWorklist worklist;
        QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs pacs;
        started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs refusing;
        started = refusing.start({QStringLiteral("--refuse")});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs stopped;
        started = stopped.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const int downPort = stopped.server.port();
        stopped.server.stop();

        const struct {
            DicomPeer peer;
            QString station;
            QString expected; // empty: the peer answers
        } cases[] = {
            {local(worklist.aeTitle, worklist.server.port()), QStringLiteral("ECHO"), {}},
            {local(QStringLiteral("ANYPACS"), pacs.server.port()), QStringLiteral("ECHO"), {}},
            {local(QStringLiteral("WRONG"), worklist.server.port()), QStringLiteral("ECHO"),
             QStringLiteral("PACS拒绝了连接：它不认可被叫 AE 名称“WRONG”。请核对系统设置中PACS的 AE 名称。")},
            {local(QStringLiteral("PACS"), refusing.server.port()), QStringLiteral("ECHO"),
             QStringLiteral("PACS拒绝了连接（原因代码 0101）。请核对本机和PACS的 AE 名称。")},
            {local(QStringLiteral("PACS"), downPort), QStringLiteral("ECHO"),
             QStringLiteral(
                 "无法连接到PACS（127.0.0.1:%1）：对方拒绝连接。PACS的程序没有运行，或端口填错了。")
                 .arg(downPort)},
            {local(QStringLiteral("PACS"), pacs.server.port()), QStringLiteral("本机"),
             QStringLiteral("本机的 AE 名称“本机”只能用英文字母、数字和常用符号（不能用反斜杠）。")},
            {{QStringLiteral("PACS"), QString(), 104},
             QStringLiteral("ECHO"),
             QStringLiteral("没有填写PACS的主机地址。")},
        };
        for (const auto& c : cases) {
            const Result<> answer = DicomNetwork::verify(c.station, c.peer, QStringLiteral("PACS"));
            if (c.expected.isEmpty())
                VERIFY_SUCCEEDS(answer);
            else
                QCOMPARE(answer ? QString() : answer.error(), c.expected);
        }
    }

    void sendingStoresOneStudyWithPicturesAndReport()
    {
        TestEnvironment env;
        TestPacs pacs;
        const QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const ReportRecord report = sampleReport(env);
        ScheduledPatient scheduled;
        scheduled.patientName = QStringLiteral("王小明");
        scheduled.personName = QStringLiteral("Wang^Xiaoming=王^小明");
        scheduled.patientId = QStringLiteral("12345");
        scheduled.accessionNumber = QStringLiteral("A1001");
        scheduled.studyInstanceUid = QStringLiteral("1.2.826.0.1.3680043.2.1125.1");
        DicomStudy study = DicomStudy::fromWorklist(scheduled);
        const QByteArray pdf = "%PDF-1.4\n% report\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n!"; // odd length

        study.complete(report, true, {}, QTime(10, 0));
        const PacsExport first = preparePacsExport(study, report, pdf, QStringLiteral("第一人民医院"),
                                                   QStringLiteral("ECHO"), QDateTime(day, QTime(10, 0)));
        QList<std::pair<int, int>> steps;
        const Result<int> sent = sendPacsExport(
            settingsFor(local(QStringLiteral("PACS"), pacs.server.port())), first, [&](int done, int total) {
                steps.append({done, total});
            });
        VERIFY_SUCCEEDS(sent);
        QCOMPARE(*sent, 4);
        QCOMPARE(steps, (QList<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));

        QTRY_COMPARE(pacs.receivedFiles().size(), 4);
        const Received objects = received(pacs);
        QCOMPARE(objects.pictures.size(), 3);
        QCOMPARE(objects.reports.size(), 1);

        QStringList pictureUids;
        for (const QString& file : objects.pictures + objects.reports) {
            const QString listing = dcmdump(file);
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0005")), QStringLiteral("ISO_IR 192"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0010")),
                     QStringLiteral("Wang^Xiaoming=王^小明"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0020")), QStringLiteral("12345"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0030")), QStringLiteral("19800101"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0040")), QStringLiteral("M"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,000d")),
                     QStringLiteral("1.2.826.0.1.3680043.2.1125.1"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0050")), QStringLiteral("A1001"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0020")), QStringLiteral("20020609"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0080")), QStringLiteral("第一人民医院"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0090")), QStringLiteral("李医生"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,1030")), QStringLiteral("肝、胆、脾"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,0010")), QStringLiteral("609"));
        }
        const struct {
            int slot;
            QSize size;
            bool exact;
        } pictures[] = {{1, {33, 17}, true}, {2, {64, 48}, false}, {4, {40, 30}, true}};
        for (int i = 0; i < 3; ++i) {
            const QString listing = dcmdump(objects.pictures.at(i));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0060")), QStringLiteral("US"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,0013")), QString::number(pictures[i].slot));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0010")),
                     QString::number(pictures[i].size.height()));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0011")),
                     QString::number(pictures[i].size.width()));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0002")), QStringLiteral("3"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0004")), QStringLiteral("RGB"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,2110")),
                     pictures[i].exact ? QStringLiteral("00") : QStringLiteral("01"));
            pictureUids.append(dumpValue(listing, QStringLiteral("0008,0018")));

            const QImage source =
                QImage(report.imagePath(pictures[i].slot)).convertToFormat(QImage::Format_RGB32);
            const QImage stored =
                storedPicture(objects.pictures.at(i), env.path(QStringLiteral("stored.png")));
            QCOMPARE(stored.size(), pictures[i].size);
            QCOMPARE(stored, source);
        }

        const QString reportListing = dcmdump(objects.reports.first());
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0008,0016")),
                 QStringLiteral("=EncapsulatedPDFStorage"));
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0008,0060")), QStringLiteral("DOC"));
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0042,0012")), QStringLiteral("application/pdf"));
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0042,0015")), QString::number(pdf.size()));
        QString error;
        runDicomTool(QStringLiteral("dcm2pdf"),
                     {objects.reports.first(), env.path(QStringLiteral("back.pdf"))}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFile back(env.path(QStringLiteral("back.pdf")));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), pdf);

        // Sending the same exam again replaces every object it stored, in the same study.
        const PacsExport second = preparePacsExport(study, report, pdf, QStringLiteral("第一人民医院"),
                                                    QStringLiteral("ECHO"), QDateTime(day, QTime(10, 5)));
        VERIFY_SUCCEEDS(
            sendPacsExport(settingsFor(local(QStringLiteral("PACS"), pacs.server.port())), second));
        QCOMPARE(pacs.receivedFiles().size(), 4);
        const Received again = received(pacs);
        QStringList uidsAgain;
        for (const QString& file : again.pictures)
            uidsAgain.append(dumpValue(dcmdump(file), QStringLiteral("0008,0018")));
        uidsAgain.sort();
        pictureUids.sort();
        QCOMPARE(uidsAgain, pictureUids);
        QCOMPARE(dumpValue(dcmdump(again.reports.first()), QStringLiteral("0008,0018")),
                 study.reportInstanceUid);
    }

    void failedSendingSaysWhy()
    {
        TestEnvironment env;
        TestWorklist worklist; // a DICOM server that knows only its own AE title
        QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs stopped;
        started = stopped.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const int downPort = stopped.server.port();
        stopped.server.stop();

        ReportRecord report = sampleReport(env);
        ReportRecord missingPicture = report;
        missingPicture.imagePath3 = env.path(QStringLiteral("gone.bmp"));
        const auto exportOf = [&](const ReportRecord& r) {
            DicomStudy study;
            study.complete(r, true, {}, QTime(10, 0));
            return preparePacsExport(study, r, "%PDF-1.4\n%%EOF\n", QStringLiteral("医院"),
                                     QStringLiteral("ECHO"), QDateTime(day, QTime(10, 0)));
        };

        // A picture path changed behind the program's back after the save made the UIDs.
        ReportRecord changedBehind = report;
        changedBehind.imagePath1 = env.path(QStringLiteral("other.bmp"));
        QVERIFY(QFile::copy(report.imagePath1, changedBehind.imagePath1));
        DicomStudy savedStudy;
        savedStudy.complete(report, true, {}, QTime(10, 0));

        const struct {
            PacsExport data;
            DicomPeer pacs;
            QString expected;
        } cases[] = {
            {preparePacsExport(savedStudy, changedBehind, "%PDF-1.4\n%%EOF\n", QStringLiteral("医院"),
                               QStringLiteral("ECHO"), QDateTime(day, QTime(10, 0))),
             local(QStringLiteral("PACS"), downPort),
             QStringLiteral("图1没有保存过的DICOM标识：%1\r请重新采集或清除这张图片后再保存。")
                 .arg(changedBehind.imagePath1)},
            {exportOf(report), local(QStringLiteral("STORE"), worklist.server.port()),
             QStringLiteral("PACS拒绝了连接：它不认可被叫 AE 名称“STORE”。请核对系统设置中PACS的 AE 名称。")},
            {exportOf(report), local(QStringLiteral("PACS"), downPort),
             QStringLiteral(
                 "无法连接到PACS（127.0.0.1:%1）：对方拒绝连接。PACS的程序没有运行，或端口填错了。")
                 .arg(downPort)},
            {exportOf(missingPicture), local(QStringLiteral("PACS"), downPort),
             QStringLiteral("图3的文件不存在：%1\r请重新采集或清除这张图片后再保存。")
                 .arg(missingPicture.imagePath3)},
            {exportOf(report),
             {QStringLiteral("PACS"), QStringLiteral("127.0.0.1"), 0},
             QStringLiteral("PACS的端口必须是 1 到 65535 之间的数。")},
        };
        for (const auto& c : cases) {
            const Result<int> sent = sendPacsExport(settingsFor(c.pacs), c.data);
            QVERIFY(!sent);
            QCOMPARE(sent.error(), c.expected);
        }
        // The pictures stay where they are.
        for (const QString& path : {report.imagePath1, report.imagePath2, report.imagePath4})
            QVERIFY(QFile::exists(path));
    }
};

QTEST_MAIN(DicomNetworkTest)
#include "tst_dicomnetwork.moc"
