/*
 * Runs DicomNetwork and the PACS export against DCMTK servers from DicomTestPeers: a worklist
 * server fed with entries written by dump, a storage server that keeps what it receives, refusing
 * and aborting variants of it, and an archive that admits one station. Worklist tests write
 * entries in several character sets and check how findScheduledPatients filters and decodes them.
 * Connection tests pair each wrong setting with the exact message verify or verifyWorklist
 * returns. Sending tests build a PacsExport from a ReportRecord and a DicomStudy, send it with
 * sendPacsExport, and inspect the stored objects with dcmdump, dcm2pnm, dcm2pdf and the
 * validators.
 */
#include "DicomTestPeers.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "dicom/DicomNetwork.h"
#include "dicom/PacsExport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <future>

// Worklist queries, connection tests and sending a report against DCMTK's own servers.
class DicomNetworkTest : public QObject
{
    Q_OBJECT
private:
    // The scheduled day that every entry's default date and the queries share.
    const QDate day{2002, 6, 9};

    // One scheduled step as dump writes it. By default it is a UTF-8 ultrasound step at 08:00 on
    // day, at station US1, with a fixed study UID; tests set only the fields they vary.
    struct Entry {
        QByteArray characterSet = "ISO_IR 192"; // none when empty
        QByteArray encoding = "UTF-8";          // of the values: UTF-8, GB18030 or ISO 2022 IR 58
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
        QString station = QStringLiteral("US1");
    };

    // A worklist file's dump, its values in the entry's encoding.
    static QByteArray dump(const Entry& e)
    {
        // The birth date, sex F, procedure and step description are fixed. The first arg call
        // fills %1 to %9 in argument order: station into (0040,0001), then accession, referrer,
        // name, patient ID, study UID, department, admission and modality. The second call fills
        // the remaining %10 with the date as yyyyMMdd and %11 with the time.
        QString text = QStringLiteral("(0008,0050) SH [%2]\n"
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
                                      "(0040,0001) AE [%1]\n"
                                      "(0040,0002) DA [%10]\n"
                                      "(0040,0003) TM [%11]\n"
                                      "(0040,0006) PN\n"
                                      "(0040,0007) LO [肝胆脾]\n"
                                      "(0040,0009) SH [SPS1]\n"
                                      "(fffe,e00d) -\n"
                                      "(fffe,e0dd) -\n"
                                      "(0040,1001) SH [RP1]\n")
                           .arg(e.station, e.accession, e.referrer, e.name, e.patientId, e.studyUid,
                                e.department, e.admission, e.modality)
                           .arg(e.date.toString(QStringLiteral("yyyyMMdd")), e.time);
        // An empty characterSet writes no (0008,0005) line, as the rows without a character set
        // need.
        if (!e.characterSet.isEmpty())
            text.prepend(QStringLiteral("(0008,0005) CS [%1]\n").arg(QString::fromLatin1(e.characterSet)));
        // For ISO 2022 IR 58 the escapes go in first, then the UTF-8 text is recoded to GB2312.
        // Otherwise the text goes out as UTF-8 or is recoded to the named encoding.
        if (e.encoding == "ISO 2022 IR 58")
            return recodedFromUtf8(withGb2312Escapes(text).toUtf8(), "GB2312");
        return e.encoding == "UTF-8" ? text.toUtf8() : recodedFromUtf8(text.toUtf8(), e.encoding);
    }

    // ISO 2022 IR 58 designates GB2312 for the bytes with the high bit set; in a value
    // with Chinese, each name component group written in Chinese starts with the escape
    // sequence again after each delimiter (which returns to the default repertoire).
    static QString withGb2312Escapes(const QString& text)
    {
        // The escape sequence that designates GB2312.
        const QString designation = QStringLiteral("\x1b$)A");
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            // Only the bracketed value changes. Lines without brackets, such as the bare PN, SQ
            // and item lines, pass through unchanged.
            const qsizetype open = line.indexOf(QLatin1Char('['));
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (open < 0 || close < open)
                continue;
            // The value is split into groups on '='. Only a group holding a character above 0x7f
            // gets the escape at its start and after each '^'. Worked example: in
            // "Zhang^Sanfeng=张^三丰" the first group stays as it is, and the second becomes escape,
            // 张, ^, escape, 三丰.
            QStringList groups = line.mid(open + 1, close - open - 1).split(QLatin1Char('='));
            for (QString& group : groups) {
                if (std::any_of(group.cbegin(), group.cend(), [](QChar c) { return c.unicode() > 0x7f; }))
                    group = designation + group.replace(QLatin1Char('^'), QLatin1Char('^') + designation);
            }
            // The tag and VR before the bracket and the closing bracket after it are put back
            // around the rewritten groups.
            line = line.left(open + 1) + groups.join(QLatin1Char('=')) + line.mid(close);
        }
        return lines.join(QLatin1Char('\n'));
    }

    static QString writePicture(const QString& path, const QSize& size, const char* format)
    {
        // RGB32, so setPixel stores the colour exactly as given; the save below uses quality 100
        // for the JPEG.
        QImage picture(size, QImage::Format_RGB32);
        // Every pixel different, so a swapped channel, a shifted row or a lost line shows.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x + y) % 256));
        picture.save(path, format, 100);
        // Returns the path so sampleReport can assign it directly to a picture slot.
        return path;
    }

    // The picture DCMTK itself decodes from a stored object.
    static QImage storedPicture(const QString& file, const QString& pngPath)
    {
        QString error;
        // runDicomTool reports a failure through error; the decoded picture is written to pngPath.
        runDicomTool(QStringLiteral("dcm2pnm"), {QStringLiteral("+on"), file, pngPath}, &error);
        // QVERIFY2 returns from the function it is in, which must return void, so it runs inside a
        // lambda. A failure is recorded, and the function still returns whatever image the path
        // gives.
        [&] { QVERIFY2(error.isEmpty(), qPrintable(error)); }();
        // Converted to RGB32, so the comparison with the source does not depend on the PNG's pixel
        // format.
        return QImage(pngPath).convertToFormat(QImage::Format_RGB32);
    }

    static ReportRecord sampleReport(const TestEnvironment& env)
    {
        // A typed-in report with pictures in slots 1, 2 and 4 and slot 3 left empty. 33x17 gives
        // an odd width, and the JPEG is the only lossy source; sex 男 appears as M in the sent
        // objects.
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
        // The station AE title ECHO and port 104 are what the error messages ask the PACS to
        // register.
        DicomSettings settings;
        settings.stationAeTitle = QStringLiteral("ECHO");
        settings.stationPort = 104;
        settings.pacs = pacs;
        return settings;
    }

    static DicomStation station(const QString& aeTitle = QStringLiteral("ECHO")) { return {aeTitle, 104}; }

    static DicomPeer local(const QString& aeTitle, int port)
    {
        // Every peer runs on the loopback address.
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
        // Keyed by the instance number (0020,0013), which the export sets to the slot, so values()
        // comes out in slot order whatever order the files arrived in.
        QMap<int, QString> pictures;
        for (const QString& file : pacs.receivedFiles()) {
            const QString listing = dcmdump(file);
            // dcmdump prints the SOP class by name after '='. Anything that is not a secondary
            // capture counts as a report.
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
    // initTestApplication runs once, before every test slot.
    void initTestCase() { initTestApplication(); }

    void worklistReturnsTheDaysUltrasoundPatients()
    {
        // Four entries: a query for day with no filter must return the two ultrasound steps
        // scheduled that day, sorted by time, while the CT step and the next day's step stay out.
        TestWorklist worklist;
        Entry wang;
        wang.name = QStringLiteral("Wang^Xiaoming=王^小明");
        wang.patientId = QStringLiteral("12345");
        wang.accession = QStringLiteral("A1001");
        wang.department = QStringLiteral("消化内科");
        wang.referrer = QStringLiteral("李^医生");
        wang.admission = QStringLiteral("67890");
        wang.time = QStringLiteral("093000");
        // zhao differs in character set, encoding, time and station, so the ordering and the
        // station filter each have a case.
        Entry zhao; // a RIS that writes GB18030
        zhao.characterSet = "GB18030";
        zhao.encoding = "GB18030";
        zhao.name = QStringLiteral("赵^丽");
        zhao.patientId = QStringLiteral("P-77");
        zhao.studyUid = QStringLiteral("1.2.826.0.1.3680043.2.1125.2");
        zhao.time = QStringLiteral("081500");
        zhao.station = QStringLiteral("US2"); // the other ultrasound room
        Entry ct;                             // another modality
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
            // addEntry returns an empty text on success and otherwise the reason it failed, as
            // start does.
            const QString error = worklist.addEntry(file, dump(entry));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        const QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // The query handed to findScheduledPatients holds a day, a name and a station; empty parts
        // do not filter.
        const DicomPeer peer = local(worklist.aeTitle, worklist.server.port());

        const auto all = DicomNetwork::findScheduledPatients(station(), peer, {day, {}, {}});
        VERIFY_SUCCEEDS(all);
        QCOMPARE(all->size(), 2);
        // In scheduled order: 08:15 before 09:30.
        const ScheduledPatient& first = all->at(0);
        // patientName joins family and given name of the ideographic group with no blank;
        // personName keeps the value as sent.
        QCOMPARE(first.patientName, QStringLiteral("赵丽"));
        QCOMPARE(first.patientId, QStringLiteral("P-77"));
        const ScheduledPatient& second = all->at(1);
        QCOMPARE(second.patientName, QStringLiteral("王小明"));
        QCOMPARE(second.personName, QStringLiteral("Wang^Xiaoming=王^小明"));
        // Sex F arrives as 女.
        QCOMPARE(second.sex, QStringLiteral("女"));
        QCOMPARE(second.birthDate, QDate(1980, 1, 1));
        QCOMPARE(second.patientId, QStringLiteral("12345"));
        QCOMPARE(second.admissionId, QStringLiteral("67890"));
        QCOMPARE(second.department, QStringLiteral("消化内科"));
        // The referrer 李^医生 is read the same way as the patient's name.
        QCOMPARE(second.referringDoctor, QStringLiteral("李医生"));
        QCOMPARE(second.accessionNumber, QStringLiteral("A1001"));
        QCOMPARE(second.studyInstanceUid, QStringLiteral("1.2.826.0.1.3680043.2.1125.1"));
        QCOMPARE(second.procedure, QStringLiteral("腹部超声"));
        QCOMPARE(second.scheduledTime, QTime(9, 30));

        // A name filter matches part of the name: 小明 finds 王小明 only.
        const auto named =
            DicomNetwork::findScheduledPatients(station(), peer, {day, QStringLiteral("小明"), {}});
        VERIFY_SUCCEEDS(named);
        QCOMPARE(named->size(), 1);
        QCOMPARE(named->at(0).patientName, QStringLiteral("王小明"));

        // The next day holds only the tomorrow entry.
        const auto nextDay = DicomNetwork::findScheduledPatients(station(), peer, {day.addDays(1), {}, {}});
        VERIFY_SUCCEEDS(nextDay);
        QCOMPARE(nextDay->size(), 1);
        QCOMPARE(nextDay->at(0).patientName, QStringLiteral("李四"));

        // Only this station's steps, when asked so.
        const auto room1 =
            DicomNetwork::findScheduledPatients(station(), peer, {day, {}, QStringLiteral("US1")});
        VERIFY_SUCCEEDS(room1);
        // Station US1 leaves wang only, because zhao is scheduled at US2.
        QCOMPARE(room1->size(), 1);
        QCOMPARE(room1->at(0).patientName, QStringLiteral("王小明"));
        const auto room3 =
            DicomNetwork::findScheduledPatients(station(), peer, {day, {}, QStringLiteral("US3")});
        VERIFY_SUCCEEDS(room3);
        // US3 matches no entry, which gives an empty list rather than a failure.
        QVERIFY(room3->isEmpty());
    }

    // Names and texts as the doctor reads them, whatever character set the RIS wrote.
    void worklistTexts_data()
    {
        // guessed is true only where characterSetNote must be filled: GB18030 bytes with no
        // character set declared. UTF-8 without a declaration is read without a note.
        QTest::addColumn<QByteArray>("characterSet");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedDepartment");
        QTest::addColumn<QString>("expectedReferrer");
        QTest::addColumn<bool>("guessed");
        // Prefix and suffix components are dropped and the ideographic group is preferred, so
        // 欧阳^修^^博士^三世 gives 欧阳修. A referrer with only an alphabetic group joins family and given
        // name with a blank: Li Ming.
        QTest::newRow("empty middle name, prefix and suffix")
            << QByteArray("ISO_IR 192") << QByteArray("UTF-8")
            << QStringLiteral("Ouyang^Xiu^^Dr.^III=欧阳^修^^博士^三世") << QStringLiteral("消化内科")
            << QStringLiteral("Li^Ming^^Dr.") << QStringLiteral("欧阳修") << QStringLiteral("消化内科")
            << QStringLiteral("Li Ming") << false;
        QTest::newRow("GB18030 declared")
            << QByteArray("GB18030") << QByteArray("GB18030") << QStringLiteral("周^杰")
            << QStringLiteral("消化内科") << QStringLiteral("李^明") << QStringLiteral("周杰")
            << QStringLiteral("消化内科") << QStringLiteral("李明") << false;
        QTest::newRow("GB18030 without a character set")
            << QByteArray() << QByteArray("GB18030") << QStringLiteral("张^三丰")
            << QStringLiteral("消化内科") << QStringLiteral("李^明") << QStringLiteral("张三丰")
            << QStringLiteral("消化内科") << QStringLiteral("李明") << true;
        QTest::newRow("UTF-8 without a character set")
            << QByteArray() << QByteArray("UTF-8") << QStringLiteral("张^三丰") << QStringLiteral("消化内科")
            << QStringLiteral("李^明") << QStringLiteral("张三丰") << QStringLiteral("消化内科")
            << QStringLiteral("李明") << false;
        // The declared value starts with a backslash, leaving the first character set value empty,
        // and dump adds the escapes itself.
        QTest::newRow("ISO 2022 IR 58 with escapes")
            << QByteArray("\\ISO 2022 IR 58") << QByteArray("ISO 2022 IR 58")
            << QStringLiteral("Zhang^Sanfeng=张^三丰") << QStringLiteral("消化内科")
            << QStringLiteral("李^明") << QStringLiteral("张三丰") << QStringLiteral("消化内科")
            << QStringLiteral("李明") << false;
        // Escape sequences left inside UTF-8 values are removed, whatever they designate.
        QTest::newRow("escape sequences left in UTF-8")
            << QByteArray("ISO_IR 192") << QByteArray("UTF-8") << QStringLiteral("\x1b$B张^三丰\x1b(B")
            << QStringLiteral("\x1b$)A消化内科") << QStringLiteral("李^明\x1b(B") << QStringLiteral("张三丰")
            << QStringLiteral("消化内科") << QStringLiteral("李明") << false;
        // Control characters from both the C0 and the C1 range, tab included, are removed.
        QTest::newRow("control characters")
            << QByteArray("ISO_IR 192") << QByteArray("UTF-8") << QStringLiteral("张^三\u0007丰")
            << QStringLiteral("消化\t内科\u0085") << QStringLiteral("李^\u009b明") << QStringLiteral("张三丰")
            << QStringLiteral("消化内科") << QStringLiteral("李明") << false;
    }
    void worklistTexts()
    {
        QFETCH(QByteArray, characterSet);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, name);
        QFETCH(QString, department);
        QFETCH(QString, referrer);
        TestWorklist worklist;
        Entry entry;
        entry.characterSet = characterSet;
        entry.encoding = encoding;
        entry.name = name;
        entry.department = department;
        entry.referrer = referrer;
        entry.patientId = QStringLiteral("778899");
        const QString error = worklist.addEntry(QStringLiteral("entry"), dump(entry));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const auto found = DicomNetwork::findScheduledPatients(
            station(), local(worklist.aeTitle, worklist.server.port()), {day, {}, {}});
        VERIFY_SUCCEEDS(found);
        QCOMPARE(found->size(), 1);
        const ScheduledPatient& patient = found->first();
        // QTEST compares with the named data column of the current row.
        QTEST(patient.patientName, "expectedName");
        QTEST(patient.department, "expectedDepartment");
        QTEST(patient.referringDoctor, "expectedReferrer");
        QCOMPARE(patient.procedure, QStringLiteral("腹部超声"));
        QCOMPARE(patient.patientId, QStringLiteral("778899"));
        // No escape byte survives in the raw person name either.
        QVERIFY(!patient.personName.contains(QChar(0x1b)));
        // A note is present exactly when the row marks the character set as guessed.
        QTEST(!patient.characterSetNote.isEmpty(), "guessed");
    }

    void connectionTestTellsWhatIsWrong()
    {
        // Starts each kind of peer: a working worklist server and PACS, a PACS that refuses
        // associations, one stopped after start so its port is closed, and an archive that admits
        // only the station KNOWN.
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
        // The port is read before stopping, so it names a port where nothing listens any more.
        const int downPort = stopped.server.port();
        stopped.server.stop();
        TestArchive archive; // admits only the station KNOWN
        started = archive.start(QStringLiteral("KNOWN"));
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // A web server on the port: what a PACS's HTTP port (Orthanc's 8042) answers.
        QTcpServer web;
        QVERIFY(web.listen(QHostAddress::LocalHost));
        // Each request is read, answered with an HTTP 400 and then closed, so the DICOM client
        // gets a reply that is not DICOM.
        connect(&web, &QTcpServer::newConnection, &web, [&web] {
            while (QTcpSocket* socket = web.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        const int webPort = web.serverPort();

        // Each case holds the peer and station given to verify and the exact message expected,
        // which is empty when the peer must accept.
        const struct {
            DicomPeer peer;
            DicomStation station;
            QString expected; // empty: the peer answers
        } cases[] = {
            {local(worklist.aeTitle, worklist.server.port()), station(), {}},
            {local(QStringLiteral("ANYPACS"), pacs.server.port()), station(), {}},
            {local(QStringLiteral("WRONG"), worklist.server.port()), station(),
             QStringLiteral(
                 "PACS拒绝了连接：它不认可被叫 AE 名称“WRONG”，或者不接受本机。请核对系统设置中PACS的 AE "
                 "名称；若无误，请在PACS中登记本机AE名称“ECHO”（本机地址，端口 104）。")},
            {local(QStringLiteral("ARCHIVE"), archive.server.port()), station(),
             QStringLiteral(
                 "PACS拒绝了连接：它不认可被叫 AE 名称“ARCHIVE”，或者不接受本机。请核对系统设置中PACS的 "
                 "AE 名称；若无误，请在PACS中登记本机AE名称“ECHO”（本机地址，端口 104）。")},
            // The archive serves one association at a time and stops after the first
            // it accepts: this station, once registered, comes last.
            {local(QStringLiteral("ARCHIVE"), archive.server.port()), station(QStringLiteral("KNOWN")), {}},
            {local(QStringLiteral("PACS"), webPort), station(),
             QStringLiteral(
                 "对方不是DICOM服务（可能填成了网页端口）：PACS（127.0.0.1:%1）的应答不是 DICOM 的。"
                 "请核对PACS的 DICOM 端口（常用 104、11112 或 4242，不是网页的 80、8042）。")
                 .arg(webPort)},
            {local(QStringLiteral("PACS"), refusing.server.port()), station(),
             QStringLiteral("PACS拒绝了连接（原因代码 0101）。请核对本机和PACS的 AE 名称。")},
            {local(QStringLiteral("PACS"), downPort), station(),
             QStringLiteral(
                 "无法连接到PACS（127.0.0.1:%1）：对方拒绝连接。PACS的程序没有运行，或端口填错了。")
                 .arg(downPort)},
            {local(QStringLiteral("PACS"), pacs.server.port()), station(QStringLiteral("本机")),
             QStringLiteral("本机的 AE 名称“本机”只能用英文字母、数字和常用符号（不能用反斜杠）。")},
            {{QStringLiteral("PACS"), QString(), 104}, station(), QStringLiteral("没有填写PACS的主机地址。")},
        };
        // The cases in order: the worklist server and the PACS accept. The worklist server refuses
        // an unknown called AE and the archive an unknown calling AE, both with the same message.
        // The archive then accepts KNOWN. The HTTP port gives the not-DICOM message naming host
        // and port, the refusing PACS its reason code, and the closed port a refused connection. A
        // station AE title with Chinese characters and an empty host each get their own message.
        for (const auto& c : cases) {
            // The web server answers on this thread while the test connects from another.
            auto answering = std::async(std::launch::async, [&c] {
                // "PACS" is the name the messages use for the peer.
                return DicomNetwork::verify(c.station, c.peer, QStringLiteral("PACS"));
            });
            // Keeps the main thread's event loop turning so the QTcpServer and its sockets can
            // answer; without it, the web case would wait for a reply that never comes.
            while (answering.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                QCoreApplication::processEvents();
            const Result<> answer = answering.get();
            if (c.expected.isEmpty())
                VERIFY_SUCCEEDS(answer);
            else
                QCOMPARE(answer ? QString() : answer.error(), c.expected);
        }
    }

    // The worklist's connection test asks a question only a worklist server answers.
    void worklistConnectionTestQueries()
    {
        // Two entries on day and none on the next day.
        TestWorklist worklist;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
            Entry entry;
            entry.name = QStringLiteral("张^") + name;
            entry.patientId = name;
            const QString error = worklist.addEntry(name, dump(entry));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs pacs; // answers an echo, no worklist query
        started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // verifyWorklist returns the number of entries found for the query's day.
        const auto listed = DicomNetwork::verifyWorklist(
            station(), local(worklist.aeTitle, worklist.server.port()), {day, {}, {}});
        VERIFY_SUCCEEDS(listed);
        QCOMPARE(*listed, 2);
        const auto otherDay = DicomNetwork::verifyWorklist(
            station(), local(worklist.aeTitle, worklist.server.port()), {day.addDays(1), {}, {}});
        VERIFY_SUCCEEDS(otherDay);
        QCOMPARE(*otherDay, 0);
        // The storage server answers an echo but no worklist query, and verifyWorklist must say so
        // instead of reporting success.
        const auto notAWorklist = DicomNetwork::verifyWorklist(
            station(), local(QStringLiteral("PACS"), pacs.server.port()), {day, {}, {}});
        QCOMPARE(notAWorklist ? QString() : notAWorklist.error(),
                 QStringLiteral(
                     "工作列表服务器应答了连接测试，但没有回答工作列表查询：工作列表服务器不提供工作列表查询"
                     "服务。请核对工作列表服务器的地址和端口。"));
    }

    void sendingStoresOneStudyWithPicturesAndReport()
    {
        // env provides the folder for the pictures and for the decoded output.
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
        // fromWorklist takes over the patient's and the study's identifiers, so the stored objects
        // join the study the worklist named.
        DicomStudy study = DicomStudy::fromWorklist(scheduled);
        // Its odd length checks that the even padding DICOM values need shows up neither in the
        // stored size nor in the extracted file.
        const QByteArray pdf = "%PDF-1.4\n% report\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n!"; // odd length

        study.complete(report, true, {}, QTime(10, 0));
        // preparePacsExport takes the study, the report, the PDF bytes, the institution name, the
        // station AE title and a timestamp.
        const PacsExport first = preparePacsExport(study, report, pdf, QStringLiteral("第一人民医院"),
                                                   QStringLiteral("ECHO"), QDateTime(day, QTime(10, 0)));
        QList<std::pair<int, int>> steps;
        // The progress callback gets (done, total) before the first object and after each one. The
        // result is the number of objects sent: 3 pictures plus the report.
        const Result<int> sent = sendPacsExport(
            settingsFor(local(QStringLiteral("PACS"), pacs.server.port())), first, [&](int done, int total) {
                steps.append({done, total});
            });
        VERIFY_SUCCEEDS(sent);
        QCOMPARE(*sent, 4);
        QCOMPARE(steps, (QList<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));

        // QTRY_COMPARE waits until the server has written all four files.
        QTRY_COMPARE(pacs.receivedFiles().size(), 4);
        const Received objects = received(pacs);
        QCOMPARE(objects.pictures.size(), 3);
        QCOMPARE(objects.reports.size(), 1);

        QStringList pictureUids;
        // Every object, pictures and report alike, carries the same patient, study and institution
        // values, declared as ISO_IR 192.
        for (const QString& file : objects.pictures + objects.reports) {
            const QString listing = dcmdump(file);
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0005")), QStringLiteral("ISO_IR 192"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0010")),
                     QStringLiteral("Wang^Xiaoming=王^小明"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0020")), QStringLiteral("12345"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0030")), QStringLiteral("19800101"));
            // Sex 男 is sent as M.
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0040")), QStringLiteral("M"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,000d")),
                     QStringLiteral("1.2.826.0.1.3680043.2.1125.1"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0050")), QStringLiteral("A1001"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0020")), QStringLiteral("20020609"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0080")), QStringLiteral("第一人民医院"));
            // A typed name: all of it the family name, in the ideographic group.
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0090")), QStringLiteral("=李医生^"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,1030")), QStringLiteral("肝、胆、脾"));
            // The exam number becomes the study ID.
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,0010")), QStringLiteral("609"));
        }
        // Expected for each slot: the size, and whether the source was lossless. The JPEG picture
        // is flagged 01 in (0028,2110), the BMP and the PNG 00.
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
            // Three samples per pixel, in RGB.
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0002")), QStringLiteral("3"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0004")), QStringLiteral("RGB"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,2110")),
                     pictures[i].exact ? QStringLiteral("00") : QStringLiteral("01"));
            pictureUids.append(dumpValue(listing, QStringLiteral("0008,0018")));

            // The reference is the source file as Qt decodes it. Even for the JPEG, equality means
            // the decoded pixels were stored unchanged, with no further compression loss.
            const QImage source =
                QImage(report.imagePath(pictures[i].slot)).convertToFormat(QImage::Format_RGB32);
            const QImage stored =
                storedPicture(objects.pictures.at(i), env.path(QStringLiteral("stored.png")));
            // 33x17 checks that an odd width survives with no row padding.
            QCOMPARE(stored.size(), pictures[i].size);
            QCOMPARE(stored, source);
        }

        const QString reportListing = dcmdump(objects.reports.first());
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0008,0016")),
                 QStringLiteral("=EncapsulatedPDFStorage"));
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0008,0060")), QStringLiteral("DOC"));
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0042,0012")), QStringLiteral("application/pdf"));
        // (0042,0015) must hold the PDF's own odd length.
        QCOMPARE(dumpValue(reportListing, QStringLiteral("0042,0015")), QString::number(pdf.size()));
        QString error;
        // dcm2pdf extracts the document, and it must come back byte for byte.
        runDicomTool(QStringLiteral("dcm2pdf"),
                     {objects.reports.first(), env.path(QStringLiteral("back.pdf"))}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFile back(env.path(QStringLiteral("back.pdf")));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), pdf);

        // Sending the same exam again replaces every object it stored, in the same study.
        const PacsExport second = preparePacsExport(study, report, pdf, QStringLiteral("第一人民医院"),
                                                    QStringLiteral("ECHO"), QDateTime(day, QTime(10, 5)));
        // The second export is made five minutes later and sent without a progress callback.
        VERIFY_SUCCEEDS(
            sendPacsExport(settingsFor(local(QStringLiteral("PACS"), pacs.server.port())), second));
        // Still four files: each object replaced its predecessor instead of being added beside it.
        QCOMPARE(pacs.receivedFiles().size(), 4);
        const Received again = received(pacs);
        QStringList uidsAgain;
        for (const QString& file : again.pictures)
            uidsAgain.append(dumpValue(dcmdump(file), QStringLiteral("0008,0018")));
        uidsAgain.sort();
        pictureUids.sort();
        // The picture instance UIDs are the same in both sends; they are compared as sorted lists.
        QCOMPARE(uidsAgain, pictureUids);
        // The report's instance UID is the one kept in the study.
        QCOMPARE(dumpValue(dcmdump(again.reports.first()), QStringLiteral("0008,0018")),
                 study.reportInstanceUid);
    }

    // What is sent passes dicom3tools' validators: each object against its kind, the set
    // for describing one patient and study alike; the side of a paired organ travels.
    void sentObjectsPassTheValidators_data()
    {
        // Exam parts with the laterality expected on the pictures: one named side gives L or R,
        // while both sides or none give an empty value.
        QTest::addColumn<QString>("examPart");
        QTest::addColumn<QString>("laterality");
        QTest::newRow("no side") << QStringLiteral("肝、胆、脾") << QString();
        QTest::newRow("left kidney") << QStringLiteral("左肾") << QStringLiteral("L");
        QTest::newRow("right breast and axilla") << QStringLiteral("右乳腺、右腋窝") << QStringLiteral("R");
        QTest::newRow("both sides") << QStringLiteral("左肾、右肾") << QString();
    }
    void sentObjectsPassTheValidators()
    {
        QFETCH(QString, examPart);
        QFETCH(QString, laterality);
        TestEnvironment env;
        TestPacs pacs;
        const QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        ReportRecord report = sampleReport(env); // typed in, no worklist
        report.examPart = examPart;
        DicomStudy study;
        // complete() runs on a fresh DicomStudy with no worklist step behind it, so the export has
        // to make its own identifiers.
        study.complete(report, true, {}, QTime(10, 0));
        const PacsExport data = preparePacsExport(study, report, "%PDF-1.4\n%%EOF\n", QStringLiteral("医院"),
                                                  QStringLiteral("ECHO"), QDateTime(day, QTime(10, 0)));
        // One send, then the test waits until all four objects have been stored.
        VERIFY_SUCCEEDS(sendPacsExport(settingsFor(local(QStringLiteral("PACS"), pacs.server.port())), data));
        QTRY_COMPARE(pacs.receivedFiles().size(), 4);
        const Received objects = received(pacs);

        for (const QString& file : objects.pictures + objects.reports) {
            QString error;
            // validatorReport runs the named validator on the files and returns its output; error
            // is filled when the tool cannot run.
            const QString report = validatorReport(QStringLiteral("dciodvfy"), {file}, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QStringList findings = validatorFindings(report);
            // Without a side the value stays empty ("unknown"): the exam part does not say
            // whether the organ is a paired one, which the validator notes.
            if (laterality.isEmpty())
                findings.removeIf([](const QString& finding) {
                    return finding.startsWith(
                               QLatin1String("Warning - is only permitted to be empty when actually "
                                             "unknown")) &&
                           finding.contains(QLatin1String("<Laterality>"));
                });
            QVERIFY2(findings.isEmpty(), qPrintable(file + QLatin1Char('\n') + report));

            const QString listing = dcmdump(file);
            // The typed name whole as the family name, in the ideographic group.
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0010")), QStringLiteral("=王小明^"));
            // The PDF report carries neither the laterality nor the performing doctor's tag. Every
            // picture has both, with laterality present even when empty, which isNull tells apart
            // from isEmpty.
            if (objects.reports.contains(file)) {
                QVERIFY(dumpValue(listing, QStringLiteral("0020,0060")).isNull());
                QVERIFY(dumpValue(listing, QStringLiteral("0008,1050")).isNull());
            } else {
                QVERIFY(!dumpValue(listing, QStringLiteral("0020,0060")).isNull()); // present, even empty
                QCOMPARE(dumpValue(listing, QStringLiteral("0020,0060")), laterality);
                QCOMPARE(dumpValue(listing, QStringLiteral("0008,1050")), QStringLiteral("=赵医生^"));
            }
        }
        QString error;
        // dcentvfy checks all the objects together, so patient and study values must agree across
        // them.
        const QString consistency =
            validatorReport(QStringLiteral("dcentvfy"), objects.pictures + objects.reports, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(validatorFindings(consistency).isEmpty(), qPrintable(consistency));
    }

    void failedSendingSaysWhy()
    {
        // Each case fails with its own exact message, and no picture file is touched.
        TestEnvironment env;
        TestWorklist worklist; // a DICOM server that knows only its own AE title
        QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs stopped;
        started = stopped.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // The port is read before stopping, so it names a closed port.
        const int downPort = stopped.server.port();
        stopped.server.stop();
        // Accepts the association and aborts at the first request: how some PACS (Orthanc
        // among them) turn away a station they do not know.
        TestPacs aborting;
        // --abort-after makes this PACS accept the association and abort it, and the message must
        // name the picture being sent.
        started = aborting.start({QStringLiteral("--abort-after")});
        QVERIFY2(started.isEmpty(), qPrintable(started));

        ReportRecord report = sampleReport(env);
        // A copy whose picture 3 points at a file that does not exist.
        ReportRecord missingPicture = report;
        missingPicture.imagePath3 = env.path(QStringLiteral("gone.bmp"));
        // Builds an export from a freshly completed study of the given report, so the UIDs match
        // that report's picture paths.
        const auto exportOf = [&](const ReportRecord& r) {
            DicomStudy study;
            study.complete(r, true, {}, QTime(10, 0));
            return preparePacsExport(study, r, "%PDF-1.4\n%%EOF\n", QStringLiteral("医院"),
                                     QStringLiteral("ECHO"), QDateTime(day, QTime(10, 0)));
        };

        // A picture path changed behind the program's back after the save made the UIDs.
        ReportRecord changedBehind = report;
        // The same picture under a new path: the study completed from the original report has no
        // UID for it.
        changedBehind.imagePath1 = env.path(QStringLiteral("other.bmp"));
        QVERIFY(QFile::copy(report.imagePath1, changedBehind.imagePath1));
        DicomStudy savedStudy;
        savedStudy.complete(report, true, {}, QTime(10, 0));

        // The UID case and the missing-file case point at the closed port. Their own messages show
        // that those checks come before any connection attempt. The messages break lines with \r.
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
             QStringLiteral(
                 "PACS拒绝了连接：它不认可被叫 AE 名称“STORE”，或者不接受本机。请核对系统设置中PACS的 AE "
                 "名称；若无误，请在PACS中登记本机AE名称“ECHO”（本机地址，端口 104）。")},
            {exportOf(report), local(QStringLiteral("PACS"), downPort),
             QStringLiteral(
                 "无法连接到PACS（127.0.0.1:%1）：对方拒绝连接。PACS的程序没有运行，或端口填错了。")
                 .arg(downPort)},
            {exportOf(report), local(QStringLiteral("PACS"), aborting.server.port()),
             QStringLiteral("PACS在处理图1时中断了连接：PACS可能没有登记本机。请在PACS中登记本机AE名称“ECHO”"
                            "（本机地址，端口 "
                            "104）。")},
            {exportOf(missingPicture), local(QStringLiteral("PACS"), downPort),
             QStringLiteral("图3的文件不存在：%1\r请重新采集或清除这张图片后再保存。")
                 .arg(missingPicture.imagePath3)},
            {exportOf(report),
             {QStringLiteral("PACS"), QStringLiteral("127.0.0.1"), 0},
             QStringLiteral("PACS的端口必须是 1 到 65535 之间的数。")},
        };
        // Every case must fail with exactly its expected message.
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

// QTEST_MAIN supplies main(), which constructs the application object before running the slots.
QTEST_MAIN(DicomNetworkTest)
#include "tst_dicomnetwork.moc"
