/*
 * Drives the program's DICOM windows end to end against a local test PACS and test worklist
 * server: the settings page's connection tests and storing, the worklist chooser filling the
 * report editor, and sending saved reports and pictures to the PACS. Each test slot gets a fresh
 * TestEnvironment and MainWindow from init(), starts only the servers it needs, and writes the
 * DICOM settings straight into the environment's settings store before opening windows that read
 * them. Results are checked through the widgets, the status bar, the queued user dialogs and the
 * files the PACS received, read back with dcmdump and, where needed, with dcm2pdf, pdftotext and
 * the dicom3tools validators.
 */
#include "DicomTestPeers.h"
#include "QueryReopen.h"
#include "ResultChecks.h"
#include "SaneTestDevice.h"
#include "TestEnvironment.h"
#include "common/PictureBox.h"
#include "dicom/DicomSettings.h"
#include "dicom/DicomStudy.h"
#include "dicom/DicomText.h"
#include "dicom/WorklistTable.h"
#include "editor/ReportEditor.h"
#include "imaging/ImageWindow.h"
#include "query/QueryWindow.h"
#include "settings/SettingsDialog.h"
#include "shared/TextRules.h"
#include "shell/DateRangeBox.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/SqlDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

using Answer = UserDialogs::Answer;

// The DICOM page of the settings dialog, the worklist chooser and "发送到PACS" in the
// report editor, against DCMTK's own servers.
class DicomWindowsTest : public QObject
{
    Q_OBJECT
private:
    // Constructed before env and mainWindow, so it exists before the program sets up any capture
    // source; members are built in declaration order.
    SaneTestDevice device; // made before the program's first capture source
    std::unique_ptr<TestEnvironment> env;
    // Built from *env->session, so it must be destroyed before env; cleanup() resets it first.
    std::unique_ptr<MainWindow> mainWindow;

    // Clicks the widget's centre, so the click lands inside its visible area rather than at the
    // default point.
    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Empties the named line edit first and then types, so the box's input filters and edit
    // signals run as they would for a user, not as they would after a plain setText.
    static void setText(QWidget* window, const char* name, const QString& text)
    {
        auto* box = child<QLineEdit>(window, name);
        box->clear();
        typeText(box, text);
    }

    // Opens a new report through the main window's "newreport" action and returns the editor the
    // main window now holds.
    ReportEditor* openEditor()
    {
        mainWindow->findChild<QAction*>(QStringLiteral("newreport"))->trigger();
        ReportEditor* editor = mainWindow->reportEditor();
        // QVERIFY returns from the function it is in, which must return void, so it sits in a
        // lambda; on failure the test is marked failed and the null editor is still returned.
        [&] { QVERIFY(editor); }();
        return editor;
    }

    // Reads the stored DICOM settings, replaces only the two peers and the send-after-save flag,
    // and writes them back, so the station AE title and other fields keep their stored values.
    void storeSettings(const DicomPeer& pacs, const DicomPeer& worklist, bool sendAfterSave = false)
    {
        DicomSettings settings = readDicomSettings(*env->settings);
        settings.pacs = pacs;
        settings.worklist = worklist;
        settings.sendAfterSave = sendAfterSave;
        VERIFY_SUCCEEDS(writeDicomSettings(*env->settings, settings));
    }

    // A peer on the loopback address; the test servers listen there on the port they were given.
    static DicomPeer local(const QString& aeTitle, int port)
    {
        return {aeTitle, QStringLiteral("127.0.0.1"), port};
    }

    // Builds a worklist entry as dcmdump-style text with ISO_IR 192 declared as its character set,
    // then encodes it as UTF-8 to match that declaration. The id fills several tags: with id
    // "1002" the accession number becomes ACC1002, the admission ID 881002 and the study UID ends
    // in ".1002". The entry's scheduled date is fixed at 20020609, the same day init() gives the
    // session as its start-up date.
    static QByteArray worklistEntry(const QString& name, const QString& id, const QString& time,
                                    const QString& station = QStringLiteral("US1"))
    {
        return QStringLiteral("(0008,0005) CS [ISO_IR 192]\n"
                              "(0008,0050) SH [ACC%2]\n"
                              "(0008,0090) PN [钱^医生]\n"
                              "(0010,0010) PN [%1]\n"
                              "(0010,0020) LO [%2]\n"
                              "(0010,0030) DA [19750304]\n"
                              "(0010,0040) CS [F]\n"
                              "(0020,000d) UI [1.2.826.0.1.3680043.2.1125.%2]\n"
                              "(0032,1033) LO [妇产科]\n"
                              "(0032,1060) LO [妇科超声]\n"
                              "(0038,0010) LO [88%2]\n"
                              "(0040,0100) SQ\n"
                              "(fffe,e000) -\n"
                              "(0008,0060) CS [US]\n"
                              "(0040,0001) AE [%4]\n"
                              "(0040,0002) DA [20020609]\n"
                              "(0040,0003) TM [%3]\n"
                              "(0040,0006) PN\n"
                              "(0040,0007) LO [妇科超声]\n"
                              "(0040,0009) SH [SPS%2]\n"
                              "(fffe,e00d) -\n"
                              "(fffe,e0dd) -\n"
                              "(0040,1001) SH [RP%2]\n")
            .arg(name, id, time, station)
            .toUtf8();
    }

    // Writes an 80 by 60 single-colour BMP into the test folder and returns its path, for use as a
    // captured picture.
    QString writePicture(const QString& name)
    {
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 10));
        const QString path = env->path(name);
        picture.save(path, "BMP");
        return path;
    }

    // Creates an empty exam database in the test folder and points the settings at it, so saving a
    // report stores a row that storedRows() can count.
    void useExamDatabase()
    {
        const QString path = env->path(QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(path));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::ExamDatabase, path));
    }

    // Opens the exam database named in the settings and counts its records; -1 means the database
    // could not be opened or counted, which keeps that case apart from an empty table (0).
    int storedRows()
    {
        auto exam = openExamDatabase(*env->settings);
        if (!exam)
            return -1;
        const Result<qint64> rows = (*exam)->records().rowCount();
        return rows ? int(*rows) : -1;
    }

    // The received objects' listings: each file's dcmdump text.
    static QStringList listings(const TestPacs& pacs)
    {
        QStringList result;
        for (const QString& file : pacs.receivedFiles())
            result.append(dcmdump(file));
        return result;
    }

    // "发送到PACS" in the editor, waiting for its answer in the status bar.
    static void sendAndWait(ReportEditor* editor, const QString& answer)
    {
        // Clears the bar first, so a message left by an earlier send with the same text cannot
        // satisfy the wait below.
        editor->statusBar()->clearMessage();
        editor->findChild<QAction*>(QStringLiteral("sendPacs"))->trigger();
        // Sending runs asynchronously, so QTRY_COMPARE keeps polling until the status bar shows
        // the expected answer or times out.
        QTRY_COMPARE(editor->statusBar()->currentMessage(), answer);
    }

    // 打开 in the query window on the patient's row.
    void reopenRow(const QString& name)
    {
        // The range start-up sets: the month up to today.
        auto* range = mainWindow->findChild<DateRangeBox*>();
        // Only a DateRangeBox that exists can be set; the query window reads its range when
        // reopenFromQuery looks for the row.
        QVERIFY(range);
        // Without this the range would not reach the test clock's today, and the record saved
        // earlier in the test could fall outside the query.
        range->setInitialRange(env->clock.today());
        reopenFromQuery(*mainWindow, name);
    }

    // Each received object's SOP instance UID with its study and series UIDs.
    static QMap<QString, QString> objectsByInstance(const TestPacs& pacs)
    {
        // Keyed by SOP instance UID, so an object the PACS receives again under the same UID stays
        // one entry and the map size counts distinct instances.
        QMap<QString, QString> objects;
        for (const QString& listing : listings(pacs))
            objects.insert(dumpValue(listing, QStringLiteral("0008,0018")),
                           dumpValue(listing, QStringLiteral("0020,000d")) + QLatin1Char('/') +
                               dumpValue(listing, QStringLiteral("0020,000e")));
        return objects;
    }

    // A dicom3tools validator's findings over the files: its lines naming an error.
    static QStringList validatorErrors(const QString& program, const QStringList& files)
    {
        // Merging stdout and stderr lets every finding be scanned in one pass, whichever channel
        // the validator writes to.
        QProcess validator;
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(program, files);
        // A validator that cannot start is returned as a single error line, so the calling test
        // fails with a message naming the package instead of passing with no findings.
        if (!validator.waitForStarted(5000))
            return {program + QStringLiteral(" could not be started (package dicom3tools)")};
        validator.waitForFinished(30000);
        QStringList errors;
        // Only lines that begin with "Error" are kept; warnings and other output do not fail a
        // test.
        for (const QString& line : QString::fromUtf8(validator.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("Error")))
                errors.append(line);
        }
        return errors;
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void init()
    {
        // Each test slot gets a new environment, so settings, dialogs and stored files from one
        // test never carry into the next.
        env = std::make_unique<TestEnvironment>();
        // 9 June 2002, the scheduled date written into every worklist entry in this file, so those
        // entries count as today's.
        env->session->startupDate = QDate(2002, 6, 9);
        mainWindow = std::make_unique<MainWindow>(*env->session);
    }
    void cleanup()
    {
        // The main window goes first because it was built from a reference to env's session.
        mainWindow.reset();
        env.reset();
    }

    void settingsPageTestsAndStores()
    {
        TestPacs pacs;
        QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestWorklist worklist;
        // Two of today's entries at two stations; the connection test below expects 2 of them, and
        // 1 once it is told to ask only for this station's entries (US_ROOM1).
        for (const auto& [id, station] : {std::pair{QStringLiteral("1001"), QStringLiteral("US_ROOM1")},
                                          std::pair{QStringLiteral("1002"), QStringLiteral("US_ROOM2")}}) {
            const QString error = worklist.addEntry(
                id, worklistEntry(QStringLiteral("赵^丽"), id, QStringLiteral("090000"), station));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // A QPointer, so the test can tell later whether the dialog closed itself, which would
        // leave the pointer null; it is deleted by hand at the end.
        QPointer<SettingsDialog> dialog = new SettingsDialog(*env->session, mainWindow.get());
        dialog->show();
        auto* pages = child<QTabWidget>(dialog, "SSTab1");
        QCOMPARE(pages->tabText(SettingsDialog::Dicom), QStringLiteral("DICOM"));
        dialog->showPage(SettingsDialog::Dicom);
        // Defaults the page shows before anything is stored.
        QCOMPARE(child<QLineEdit>(dialog, "txtStationAE")->text(), QStringLiteral("ECHO"));
        QCOMPARE(child<QLineEdit>(dialog, "txtStationPort")->text(), QStringLiteral("104"));

        setText(dialog, "txtStationAE", QStringLiteral("US_ROOM1"));
        setText(dialog, "txtPacsAE", QStringLiteral("ARCHIVE"));
        setText(dialog, "txtPacsHost", QStringLiteral("127.0.0.1"));
        setText(dialog, "txtPacsPort", QString::number(pacs.server.port()));
        setText(dialog, "txtWorklistAE", QStringLiteral("RIS")); // wlmscpfs knows only WORKLIST
        setText(dialog, "txtWorklistHost", QStringLiteral("127.0.0.1"));
        setText(dialog, "txtWorklistPort", QString::number(worklist.server.port()));
        // A backslash cannot be typed into an AE title.
        typeText(child<QLineEdit>(dialog, "txtPacsAE"), QStringLiteral("\\"));
        QCOMPARE(child<QLineEdit>(dialog, "txtPacsAE")->text(), QStringLiteral("ARCHIVE"));

        // The tests use what the page shows, before anything is stored.
        QTest::mouseClick(child<QPushButton>(dialog, "cmdEchoPacs"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(dialog, "lblEchoPacs")->text(),
                     QStringLiteral("连接成功：PACS（ARCHIVE）应答正常。"));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdEchoWorklist"), Qt::LeftButton);
        QTRY_COMPARE(
            child<QLabel>(dialog, "lblEchoWorklist")->text(),
            QStringLiteral(
                "工作列表服务器拒绝了连接：它不认可被叫 AE 名称“RIS”，或者不接受本机。请核对系统设置中"
                "工作列表服务器的 AE 名称；若无误，请在工作列表服务器中登记本机AE名称“US_ROOM1”（本机地"
                "址，端口 104）。"));
        // After a refused connection the test button is usable again, so the user can correct the
        // fields and retry.
        QVERIFY(child<QPushButton>(dialog, "cmdEchoWorklist")->isEnabled());
        // The echo tests used the typed values without writing the PACS AE title into the
        // settings.
        QVERIFY(env->settings->read(SettingsKeys::PacsAeTitle).isEmpty());

        // The PACS answers the echo, but no worklist query: the test says so.
        setText(dialog, "txtWorklistAE", QStringLiteral("ARCHIVE"));
        setText(dialog, "txtWorklistPort", QString::number(pacs.server.port()));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdEchoWorklist"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(dialog, "lblEchoWorklist")->text(),
                     QStringLiteral(
                         "工作列表服务器应答了连接测试，但没有回答工作列表查询：工作列表服务器不提供工作列表"
                         "查询服务。请核对工作列表服务器的地址和端口。"));

        // The worklist server: the test asks for today's steps (by the clock, 9 June 2002),
        // for this station only when the page says so.
        setText(dialog, "txtWorklistAE", QStringLiteral("WORKLIST"));
        setText(dialog, "txtWorklistPort", QString::number(worklist.server.port()));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdEchoWorklist"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(dialog, "lblEchoWorklist")->text(),
                     QStringLiteral("连接成功：工作列表服务器（WORKLIST）应答正常，工作列表查询有应答：今天有"
                                    " 2 项超声检查预约。"));
        // With this box checked the query names this station's AE title (US_ROOM1), so only entry
        // 1001 matches.
        child<QCheckBox>(dialog, "chkOnlyThisStation")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "cmdEchoWorklist"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(dialog, "lblEchoWorklist")->text(),
                     QStringLiteral("连接成功：工作列表服务器（WORKLIST）应答正常，工作列表查询有应答：今天有"
                                    " 1 项超声检查预约。"));

        child<QCheckBox>(dialog, "chkSendAfterSave")->setChecked(true);
        // Apply stores without closing; the stored values are read back straight from the
        // settings.
        QTest::mouseClick(child<QPushButton>(dialog, "cmdApply"), Qt::LeftButton);
        // A valid page stores without showing any message.
        QVERIFY(env->dialogs.messages.isEmpty());
        const DicomSettings stored = readDicomSettings(*env->settings);
        QCOMPARE(stored.stationAeTitle, QStringLiteral("US_ROOM1"));
        QCOMPARE(stored.pacs.aeTitle, QStringLiteral("ARCHIVE"));
        QCOMPARE(stored.pacs.port, pacs.server.port());
        QCOMPARE(stored.worklist.aeTitle, QStringLiteral("WORKLIST"));
        QVERIFY(stored.sendAfterSave);
        QVERIFY(stored.onlyThisStation);

        // A port beyond 65535 stores nothing at all and says which one.
        setText(dialog, "txtPacsPort", QStringLiteral("70000"));
        setText(dialog, "txtPacsAE", QStringLiteral("OTHER"));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        // The message is a single text with a carriage return between its heading and the reason.
        QCOMPARE(env->dialogs.messageTexts(),
                 QStringList{QStringLiteral("设置没有保存：\rPACS的端口必须是 1 到 65535 之间的数。")});
        // A refused OK keeps the dialog open.
        QVERIFY(dialog);
        // ARCHIVE is still stored, not the OTHER typed alongside the bad port, because a refused
        // store writes none of the fields.
        QCOMPARE(readDicomSettings(*env->settings).pacs.aeTitle, QStringLiteral("ARCHIVE"));

        // The UID root: the toolkit's while empty, only digits and dots typed, checked on storing.
        setText(dialog, "txtPacsPort", QString::number(pacs.server.port()));
        auto* root = child<QLineEdit>(dialog, "txtUidRoot");
        QVERIFY(root->text().isEmpty());
        QVERIFY(root->placeholderText().contains(toolkitUidRoot()));
        typeText(root, QStringLiteral("1.2.x156.05"));
        QCOMPARE(root->text(), QStringLiteral("1.2.156.05"));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdApply"), Qt::LeftButton);
        QCOMPARE(
            env->dialogs.messageTexts().last(),
            QStringLiteral("设置没有保存：\rUID 根“1.2.156.05”只能由数字和点组成，点分开的每一段不能为空，"
                           "也不能以 0 开头（如 1.2.156.112604）。"));
        // The rejected root leaves the stored root empty, so the toolkit's root stays in use.
        QVERIFY(readDicomSettings(*env->settings).uidRoot.isEmpty());
        setText(dialog, "txtUidRoot", QStringLiteral("1.2.156.112604"));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdApply"), Qt::LeftButton);
        // Once the segment no longer begins with 0 the root is stored as typed.
        QCOMPARE(readDicomSettings(*env->settings).uidRoot, QStringLiteral("1.2.156.112604"));
        delete dialog;
    }

    void worklistFillsThePatient()
    {
        TestWorklist worklist;
        // Entries scheduled at 08:30 and 09:00; the sparse entry below is at 09:30, and the grid
        // is expected in that order. The first name carries an alphabetic and an ideographic
        // group, and the grid shows the ideographic one.
        for (const auto& [file, name, id, time] :
             {std::tuple{QStringLiteral("a"), QStringLiteral("Wang^Xiaoming=王^小明"), QStringLiteral("1001"),
                         QStringLiteral("083000")},
              std::tuple{QStringLiteral("b"), QStringLiteral("赵^丽"), QStringLiteral("1002"),
                         QStringLiteral("090000")}}) {
            const QString error = worklist.addEntry(file, worklistEntry(name, id, time));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // A RIS that names no character set and writes GB18030; only name and patient ID given.
        const QString sparseError =
            worklist.addEntry(QStringLiteral("c"),
                              recodedFromUtf8(QStringLiteral("(0008,0050) SH\n"
                                                             "(0008,0090) PN\n"
                                                             "(0010,0010) PN [周^杰]\n"
                                                             "(0010,0020) LO [MZ-9]\n"
                                                             "(0010,0030) DA\n"
                                                             "(0010,0040) CS\n"
                                                             "(0020,000d) UI [1.2.826.0.1.3680043.2.1125.9]\n"
                                                             "(0032,1032) PN\n"
                                                             "(0032,1033) LO\n"
                                                             "(0032,1060) LO [超声检查]\n"
                                                             "(0038,0010) LO\n"
                                                             "(0040,0100) SQ\n"
                                                             "(fffe,e000) -\n"
                                                             "(0008,0060) CS [US]\n"
                                                             "(0040,0001) AE [US1]\n"
                                                             "(0040,0002) DA [20020609]\n"
                                                             "(0040,0003) TM [093000]\n"
                                                             "(0040,0006) PN\n"
                                                             "(0040,0007) LO [超声检查]\n"
                                                             "(0040,0009) SH [SPS9]\n"
                                                             "(fffe,e00d) -\n"
                                                             "(fffe,e0dd) -\n"
                                                             "(0040,1001) SH [RP9]\n")
                                                  .toUtf8(),
                                              "GB18030"));
        QVERIFY2(sparseError.isEmpty(), qPrintable(sparseError));
        const QString started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        ReportEditor* editor = openEditor();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // Without a worklist provider there is no worklist command to meet; one set up
        // only in part says what is missing.
        auto* button = child<QPushButton>(editor, "CmdWorklist");
        QAction* menuItem = child<QAction>(editor, "worklist");
        // Neither the button nor the menu item is visible while no worklist server is configured.
        QVERIFY(!button->isVisible() && !menuItem->isVisible());
        // A worklist peer with host and port but no AE title: enough to show the command, not
        // enough to query.
        storeSettings({}, {QString(), QStringLiteral("127.0.0.1"), worklist.server.port()});
        QVERIFY(button->isVisible() && menuItem->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(env->dialogs.messageTexts(),
                 QStringList{QStringLiteral("无法查询工作列表：没有填写工作列表服务器的 AE 名称。\r"
                                            "请在“设置”的 DICOM 页填写并测试连接。")});
        // Checked by object name: the chooser is not opened when the settings are incomplete.
        QVERIFY(!editor->findChild<QDialog*>(QStringLiteral("worklist")));

        storeSettings({}, local(worklist.aeTitle, worklist.server.port()));
        QTest::mouseClick(child<QPushButton>(editor, "CmdWorklist"), Qt::LeftButton);
        auto* chooser = child<QDialog>(editor, "worklist");
        QCOMPARE(chooser->windowTitle(), QStringLiteral("工作列表"));
        auto* grid = child<WorklistTable>(chooser, "gridWorklist");
        // Rows arrive from an asynchronous query, so the count is polled.
        QTRY_COMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->cellText(0, 1), QStringLiteral("王小明"));
        QCOMPARE(grid->cellText(1, 1), QStringLiteral("赵丽"));
        QCOMPARE(grid->cellText(2, 1), QStringLiteral("周杰"));
        QCOMPARE(child<QLabel>(chooser, "lblWorklistStatus")->text(), QStringLiteral("共 3 位患者。"));
        // The guessed character set is said in the chooser, not in a box per row.
        QVERIFY(child<QLabel>(chooser, "lblWorklistNote")->isVisible());
        QCOMPARE(child<QLabel>(chooser, "lblWorklistNote")->text(),
                 QStringLiteral("工作列表服务器没有声明字符集，部分条目已按 GB18030 读取；姓名等如显示不对，"
                                "请信息科在工作列表服务器上设置字符集（ISO_IR 192 或 GB18030）。"));
        // Only the earlier missing-AE message has been shown; the guessed character set does not
        // add a message box.
        QVERIFY(env->dialogs.messages.size() == 1);

        typeText(child<QLineEdit>(chooser, "txtWorklistName"), QStringLiteral("丽"));
        // Return in the name box runs the query again with the name filter instead of accepting
        // the dialog.
        QTest::keyClick(child<QLineEdit>(chooser, "txtWorklistName"), Qt::Key_Return);
        QTRY_COMPARE(grid->rowCount(), 1);
        QVERIFY(chooser->isVisible()); // Enter asked again instead of choosing
        QCOMPARE(grid->cellText(0, 1), QStringLiteral("赵丽"));
        // The only remaining row came from an entry that declared its character set, so the note
        // about guessing is hidden.
        QVERIFY(!child<QLabel>(chooser, "lblWorklistNote")->isVisible());
        QTest::mouseClick(child<QPushButton>(chooser, "cmdWorklistOK"), Qt::LeftButton);
        // The chooser closes after OK, and by then the editor's fields have been filled from the
        // chosen entry.
        QTRY_VERIFY(!editor->findChild<QDialog*>(QStringLiteral("worklist")));

        QCOMPARE(child<QLineEdit>(editor, "name_")->text(), QStringLiteral("赵丽"));
        // Sex F in the entry becomes the editor's female choice; the birth date 19750304 is shown
        // as a formatted date on the next line.
        QCOMPARE(child<QComboBox>(editor, "xblist")->currentText(), QStringLiteral("女"));
        QCOMPARE(child<QLineEdit>(editor, "old_")->text(), QStringLiteral("1975年03月04日"));
        QCOMPARE(child<QLineEdit>(editor, "inold_")->text(), QStringLiteral("1002"));
        // Admission ID "88" plus the id, as built by worklistEntry.
        QCOMPARE(child<QLineEdit>(editor, "zhuyuan")->text(), QStringLiteral("881002"));
        QCOMPARE(child<QComboBox>(editor, "hospitalpart")->currentText(), QStringLiteral("妇产科"));
        QCOMPARE(child<QComboBox>(editor, "sjlist")->currentText(), QStringLiteral("钱医生"));
        QCOMPARE(child<QLineEdit>(editor, "index_")->text(), QStringLiteral("609")); // not the worklist's
        // The exam keeps the entry's accession number and study UID, so pictures and reports sent
        // later join the RIS's study.
        QCOMPARE(env->session->exam().dicomStudy().accessionNumber, QStringLiteral("ACC1002"));
        QCOMPARE(env->session->exam().dicomStudy().studyInstanceUid,
                 QStringLiteral("1.2.826.0.1.3680043.2.1125.1002"));

        // A provider that refuses: the chooser says why.
        storeSettings({}, local(QStringLiteral("RIS"), worklist.server.port()));
        QTest::mouseClick(child<QPushButton>(editor, "CmdWorklist"), Qt::LeftButton);
        chooser = child<QDialog>(editor, "worklist");
        // The chooser stays open and shows the failure, while the reason comes as a message box.
        QTRY_COMPARE(child<QLabel>(chooser, "lblWorklistStatus")->text(), QStringLiteral("查询失败。"));
        QCOMPARE(
            env->dialogs.messageTexts().last(),
            QStringLiteral(
                "无法查询工作列表：\r工作列表服务器拒绝了连接：它不认可被叫 AE 名称“RIS”，或者不接受本机。"
                "请核对系统设置中工作列表服务器的 AE 名称；若无误，请在工作列表服务器中登记本机AE名称"
                "“ECHO”（本机地址，端口 104）。"));
        chooser->close();
        // Handed over by 预览, 报告设计 opens the report in hand again, still tied to its
        // worklist entry; a new report is not.
        editor->previewAction()->trigger();
        // Preview hands the report over and the main window no longer holds the editor.
        QTRY_VERIFY(!mainWindow->reportEditor());
        mainWindow->findChild<QAction*>(QStringLiteral("design"))->trigger();
        QVERIFY(mainWindow->reportEditor());
        // Reopened by design, the exam still carries the chosen entry's accession number.
        QCOMPARE(env->session->exam().dicomStudy().accessionNumber, QStringLiteral("ACC1002"));
        // Answers the question about saving the report in hand, which opening a new report asks.
        env->dialogs.answers.enqueue(Answer::No); // the report is not saved
        editor = openEditor();
        // The new report has no link to the earlier entry.
        QVERIFY(env->session->exam().dicomStudy().accessionNumber.isEmpty());

        // 赵丽, then 周杰, whose entry gives only a name and a patient ID no box can hold:
        // nothing of 赵丽 stays in the report.
        storeSettings({}, local(worklist.aeTitle, worklist.server.port()));
        // Row 1 (赵丽) is chosen first and row 2 (周杰) second, so the checks below prove that fields
        // the sparse entry lacks are cleared, not left over from the first choice.
        for (const int row : {1, 2}) {
            QTest::mouseClick(child<QPushButton>(editor, "CmdWorklist"), Qt::LeftButton);
            chooser = child<QDialog>(editor, "worklist");
            grid = child<WorklistTable>(chooser, "gridWorklist");
            QTRY_COMPARE(grid->rowCount(), 3);
            grid->selectRow(row);
            QTest::mouseClick(child<QPushButton>(chooser, "cmdWorklistOK"), Qt::LeftButton);
            QTRY_VERIFY(!editor->findChild<QDialog*>(QStringLiteral("worklist")));
        }
        QCOMPARE(child<QLineEdit>(editor, "name_")->text(), QStringLiteral("周杰"));
        QCOMPARE(child<QComboBox>(editor, "xblist")->currentText(), QString());
        // The birth date box holds no valid date once the entry gives none.
        QVERIFY(!TextRules::parseDateBoxText(child<QLineEdit>(editor, "old_")->text()).isValid());
        QCOMPARE(child<QLineEdit>(editor, "inold_")->text(), QString());
        QCOMPARE(child<QLineEdit>(editor, "zhuyuan")->text(), QString());
        QCOMPARE(child<QComboBox>(editor, "hospitalpart")->currentText(), QString());
        QCOMPARE(child<QComboBox>(editor, "sjlist")->currentText(), QString());
        // The patient ID reaches the exam's study even though no editor box shows it.
        QCOMPARE(env->session->exam().dicomStudy().patientId, QStringLiteral("MZ-9"));
        QCOMPARE(env->session->exam().dicomStudy().studyInstanceUid,
                 QStringLiteral("1.2.826.0.1.3680043.2.1125.9"));
    }

    void sendingAfterSave()
    {
        TestPacs pacs;
        const QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Gives saves a database to write rows into; storedRows() reads the same database.
        useExamDatabase();
        // The unit name is later expected in the Institution Name tag and in the printed PDF.
        env->settings->write(SettingsKeys::Unit, QStringLiteral("第一人民医院"));
        storeSettings(local(QStringLiteral("ARCHIVE"), pacs.server.port()), {});

        ReportEditor* editor = openEditor();
        env->session->exam().setPicture(1, writePicture(QStringLiteral("capture1.bmp")));
        typeText(child<QLineEdit>(editor, "name_"), QStringLiteral("孙七"));
        QAction* send = editor->findChild<QAction*>(QStringLiteral("sendPacs"));
        QVERIFY(send);
        QCOMPARE(send->text(), QStringLiteral("发送到PACS"));
        send->trigger();
        // Sending before the first save is refused with a message, and nothing is sent.
        QCOMPARE(env->dialogs.messageTexts(),
                 QStringList{QStringLiteral("报告还没有保存：请先“保存”，再发送到PACS。")});

        editor->saveAction()->trigger();
        QCOMPARE(storedRows(), 1);
        // Still only the earlier message: saving did not send, because send-after-save was stored
        // as false.
        QCOMPARE(env->dialogs.messages.size(), 1); // sending on save is off
        send->trigger();
        // The action is disabled while a send is running and re-enabled once the status bar
        // reports the result.
        QVERIFY(!send->isEnabled()); // one sending at a time
        auto* progress = child<QProgressBar>(editor, "pacsProgress");
        QVERIFY(progress->isVisibleTo(editor));
        // The progress bar starts at zero when sending begins.
        QCOMPARE(progress->value(), 0);
        QTRY_COMPARE(editor->statusBar()->currentMessage(), QStringLiteral("已发送到PACS：1 张图片和报告。"));
        QVERIFY(send->isEnabled());
        QVERIFY(!progress->isVisibleTo(editor));
        // One secondary-capture image for the picture and one encapsulated PDF for the report.
        QTRY_COMPARE(pacs.receivedFiles().size(), 2);
        QString study;
        for (const QString& listing : listings(pacs)) {
            // The typed name is stored in the ideographic group of the person name, after the '=',
            // with an empty given-name component.
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0010")), QStringLiteral("=孙七^"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0080")), QStringLiteral("第一人民医院"));
            // Every object is expected to carry a study UID; the last one read is kept to compare
            // with later sends.
            study = dumpValue(listing, QStringLiteral("0020,000d"));
            QVERIFY(!study.isEmpty());
        }
        // The PDF is the printed report of the saved record.
        const QString reportFile = pacs.receivedFiles().last();
        QString error;
        // Extracts the PDF from the DICOM object; pdftotext then writes its text to standard
        // output ("-").
        runDicomTool(QStringLiteral("dcm2pdf"), {reportFile, env->path(QStringLiteral("r.pdf"))}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString text = QString::fromUtf8(runDicomTool(
            QStringLiteral("pdftotext"), {env->path(QStringLiteral("r.pdf")), QStringLiteral("-")}, &error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(text.contains(QStringLiteral("孙七")) && text.contains(QStringLiteral("第一人民医院")),
                 qPrintable(text));

        // With "保存后自动发送到PACS" every save sends, into the same study.
        storeSettings(local(QStringLiteral("ARCHIVE"), pacs.server.port()), {}, true);
        typeText(child<QPlainTextEdit>(editor, "Text2"), QStringLiteral("肝胆未见异常"));
        editor->saveAction()->trigger(); // its own row again: no question
        QCOMPARE(storedRows(), 1);
        // The picture keeps its identity and replaces the stored one; the changed report
        // is a new document beside the first.
        QTRY_COMPARE(pacs.receivedFiles().size(), 3);
        QStringList classes;
        for (const QString& listing : listings(pacs)) {
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,000d")), study);
            classes.append(dumpValue(listing, QStringLiteral("0008,0016")));
        }
        classes.sort();
        // Sorted so the comparison does not depend on the order the files arrived in.
        QCOMPARE(classes, (QStringList{QStringLiteral("=EncapsulatedPDFStorage"),
                                       QStringLiteral("=EncapsulatedPDFStorage"),
                                       QStringLiteral("=SecondaryCaptureImageStorage")}));

        // The automatic send must finish before the next save, or the next patient's objects could
        // mix with this send.
        QTRY_VERIFY(send->isEnabled());
        // The editor typed over with the next patient: that patient does not silently
        // join the previous one's study.
        auto* name = child<QLineEdit>(editor, "name_");
        name->clear();
        typeText(name, QStringLiteral("吴九"));
        // Saving under the same exam number asks whether to add a row; Yes adds a second row.
        env->dialogs.answers.enqueue(Answer::Yes); // a new row for the same exam number
        editor->saveAction()->trigger();
        QCOMPARE(storedRows(), 2);
        // The new row is a study of its own: nothing is asked about the previous one.
        QVERIFY(env->dialogs.messages.last().text.startsWith(QStringLiteral("表中已有B超号相同的记录")));
        // Five files: the three from before plus a picture and a PDF for the new patient.
        QTRY_COMPARE(pacs.receivedFiles().size(), 5);
        QTRY_VERIFY(send->isEnabled());
        QStringList studies;
        for (const QString& listing : listings(pacs)) {
            const QString patient = dumpValue(listing, QStringLiteral("0010,0010"));
            // An object lies in the first study exactly when it belongs to 孙七; 吴九's objects are in
            // another study.
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,000d")) == study,
                     patient == QStringLiteral("=孙七^"));
            studies.append(patient);
        }
        // 吴九 has two objects: the picture and the report.
        QCOMPARE(studies.count(QStringLiteral("=吴九^")), 2);
    }

    // Sent, put aside, reopened from 查询 and sent again: the PACS still holds the one study
    // with the same objects, replaced; nothing is asked.
    void reopenedExamGoesIntoItsOwnStudy()
    {
        TestPacs pacs;
        const QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        useExamDatabase();
        storeSettings(local(QStringLiteral("ARCHIVE"), pacs.server.port()), {});

        ReportEditor* editor = openEditor();
        env->session->exam().setPicture(1, writePicture(QStringLiteral("capture1.bmp")));
        // Pictures in slots 1 and 3 give two images in one series, with the report in another.
        env->session->exam().setPicture(3, writePicture(QStringLiteral("capture3.bmp")));
        typeText(child<QLineEdit>(editor, "name_"), QStringLiteral("孙七"));
        editor->saveAction()->trigger();
        sendAndWait(editor, QStringLiteral("已发送到PACS：2 张图片和报告。"));
        QTRY_COMPARE(pacs.receivedFiles().size(), 3);
        const QMap<QString, QString> sent = objectsByInstance(pacs);
        QCOMPARE(sent.size(), 3);
        // Three instances across two distinct study/series pairs: one study, two series.
        QCOMPARE(QSet<QString>(sent.cbegin(), sent.cend()).size(), 2); // one study, two series

        // A new report clears the study link, shown by the empty UID below, so the reopened one
        // must get its study back from the stored record.
        openEditor(); // the next patient's report
        QVERIFY(env->session->exam().dicomStudy().studyInstanceUid.isEmpty());
        reopenRow(QStringLiteral("孙七"));
        editor = mainWindow->reportEditor();
        QVERIFY(editor);
        QCOMPARE(child<QLineEdit>(editor, "name_")->text(), QStringLiteral("孙七"));
        sendAndWait(editor, QStringLiteral("已发送到PACS：2 张图片和报告。"));
        // Still three files: the second send replaced the objects under the same instance UIDs
        // instead of adding new ones.
        QCOMPARE(pacs.receivedFiles().size(), 3);
        // The same instance UIDs map to the same study and series UIDs as after the first send.
        QCOMPARE(objectsByInstance(pacs), sent);
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    // Two patients typed in without worklist, 门诊号 or 住院号: each gets a Patient ID of
    // its own, made by this station and marked so, and the PACS sees two consistent
    // patients.
    void typedPatientsGetTheirOwnPatientIds()
    {
        TestPacs pacs;
        const QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        useExamDatabase();
        storeSettings(local(QStringLiteral("ARCHIVE"), pacs.server.port()), {});

        for (const auto& [patient, number] : {std::pair{QStringLiteral("孙七"), QStringLiteral("1")},
                                              std::pair{QStringLiteral("吴九"), QStringLiteral("2")}}) {
            ReportEditor* editor = openEditor();
            env->session->exam().setPicture(1, writePicture(patient + QStringLiteral(".bmp")));
            typeText(child<QLineEdit>(editor, "name_"), patient);
            // Distinct exam numbers, so each save stores its own row.
            setText(editor, "index_", number);
            // Clearing both hospital numbers leaves the exam with no patient ID of its own, so one
            // must be made.
            child<QLineEdit>(editor, "inold_")->clear();
            child<QLineEdit>(editor, "zhuyuan")->clear();
            editor->saveAction()->trigger();
            sendAndWait(editor, QStringLiteral("已发送到PACS：1 张图片和报告。"));
        }
        QVERIFY(env->dialogs.messages.isEmpty());
        QTRY_COMPARE(pacs.receivedFiles().size(), 4);
        QMap<QString, QSet<QString>> idsOf;
        for (const QString& listing : listings(pacs)) {
            const QString id = dumpValue(listing, QStringLiteral("0010,0020"));
            // The made ID begins with the station AE title, ECHO by default.
            QVERIFY2(id.startsWith(QStringLiteral("ECHO-")), qPrintable(id));
            // Tag 0010,0021 names ECHO as the issuer of the ID, and tag 0010,4000 mentions it as
            // well.
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0021")), QStringLiteral("ECHO"));
            QVERIFY(dumpValue(listing, QStringLiteral("0010,4000")).contains(QStringLiteral("ECHO")));
            // Grouped by the name as displayed, so each patient collects every ID seen in their
            // objects.
            idsOf[DicomText::displayName(dumpValue(listing, QStringLiteral("0010,0010")))].insert(id);
        }
        QCOMPARE(idsOf.size(), 2);
        QCOMPARE(idsOf.value(QStringLiteral("孙七")).size(), 1);
        QCOMPARE(idsOf.value(QStringLiteral("吴九")).size(), 1);
        // The two patients got different IDs, and each kept one ID across their picture and
        // report.
        QVERIFY(idsOf.value(QStringLiteral("孙七")) != idsOf.value(QStringLiteral("吴九")));

        // dcentvfy compares the patient, study and series attributes across all received files and
        // reports inconsistencies.
        const QStringList entities = validatorErrors(QStringLiteral("dcentvfy"), pacs.receivedFiles());
        QVERIFY2(entities.isEmpty(), qPrintable(entities.join(QLatin1Char('\n'))));
        // The patient's identification in each object keeps to its module (the objects'
        // other attributes are checked where they are made).
        for (const QString& file : pacs.receivedFiles()) {
            const QStringList errors =
                validatorErrors(QStringLiteral("dciodvfy"), {file}).filter(QStringLiteral("Patient"));
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        }
    }

    void failedSendingKeepsTheReport()
    {
        TestPacs pacs;
        QString started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // The port is kept and the server stopped, so the send reaches a closed port and the
        // connection is refused.
        const int port = pacs.server.port();
        pacs.server.stop();
        useExamDatabase();
        storeSettings(local(QStringLiteral("ARCHIVE"), port), {});

        ReportEditor* editor = openEditor();
        env->session->exam().setPicture(2, writePicture(QStringLiteral("capture2.bmp")));
        typeText(child<QLineEdit>(editor, "name_"), QStringLiteral("周八"));
        editor->saveAction()->trigger();
        // A copy of the saved report, compared after the failure to show that nothing was changed.
        const ReportRecord saved = env->session->exam().report();
        QAction* send = editor->findChild<QAction*>(QStringLiteral("sendPacs"));
        send->trigger();
        // The failure arrives asynchronously, so the test waits for the message box.
        QTRY_COMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(
            env->dialogs.messages.first().text,
            QStringLiteral(
                "报告没有发送到PACS：\r无法连接到PACS（127.0.0.1:%1）：对方拒绝连接。PACS的程序没有运行，"
                "或端口填错了。\r报告已经保存在本机，没有任何改动；排除问题后可以再点“发送到PACS”。")
                .arg(port));
        // The failure is shown as a warning, and the send action is enabled again for a retry.
        QCOMPARE(env->dialogs.messages.first().icon, UserDialogs::Icon::Warning);
        QVERIFY(send->isEnabled());
        QCOMPARE(storedRows(), 1);
        QCOMPARE(env->session->exam().report(), saved);
        QVERIFY(!env->session->exam().hasUnsavedChanges());
        // The picture file the record points to is still on disk.
        QVERIFY(QFile::exists(saved.imagePath2));
        QCOMPARE(child<QLineEdit>(editor, "name_")->text(), QStringLiteral("周八"));

        // Once the PACS is back, the same command sends.
        started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        storeSettings(local(QStringLiteral("ARCHIVE"), pacs.server.port()), {});
        send->trigger();
        // The same action now sends the picture and the report.
        QTRY_COMPARE(pacs.receivedFiles().size(), 2);
        QTRY_VERIFY(send->isEnabled());
        // No new message on success; the earlier failure message is still the only one.
        QCOMPARE(env->dialogs.messages.size(), 1);
    }

    // What a doctor does: picks the patient from the worklist, captures a picture, writes,
    // saves and sends; the PACS then holds the RIS's study with the capture and the report.
    void examFromWorklistToPacs()
    {
        TestWorklist worklist;
        QString started = worklist.addEntry(
            QStringLiteral("a"),
            worklistEntry(QStringLiteral("赵^丽"), QStringLiteral("1002"), QStringLiteral("090000")));
        QVERIFY2(started.isEmpty(), qPrintable(started));
        started = worklist.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TestPacs pacs;
        started = pacs.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        useExamDatabase();
        // Prepares the test capture device before the capture source setting names it.
        device.configure();
        const QString folder = env->path(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(folder));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::ImageFolder, folder));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::CaptureSource, SaneTestDevice::deviceName()));
        storeSettings(local(QStringLiteral("ARCHIVE"), pacs.server.port()),
                      local(worklist.aeTitle, worklist.server.port()));

        // The main window is shown so the clicks below reach visible widgets.
        mainWindow->show();
        ReportEditor* editor = openEditor();
        // click() presses the real button, the way a user would.
        click(child<QPushButton>(editor, "CmdWorklist"));
        auto* chooser = child<QDialog>(editor, "worklist");
        QTRY_COMPARE(child<WorklistTable>(chooser, "gridWorklist")->rowCount(), 1);
        click(child<QPushButton>(chooser, "cmdWorklistOK"));
        QCOMPARE(child<QLineEdit>(editor, "name_")->text(), QStringLiteral("赵丽"));

        editor->captureAction()->trigger();
        ImageWindow* images = mainWindow->imageWindow();
        QVERIFY(images);
        QVERIFY(QTest::qWaitForWindowExposed(images));
        // Chooses picture slot 1 as the target for the next capture.
        click(child<PictureBox>(images, "Picture1"));
        click(child<QPushButton>(images, "CommandCap"));
        // Capturing from the device can take long, so the wait is extended to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!images->isCapturing(), 20000);
        click(child<QPushButton>(images, "CommandShut"));
        // Closing the image window releases it from the main window, and the capture then sits in
        // slot 1 of the exam.
        QTRY_VERIFY(!mainWindow->imageWindow());
        QVERIFY(!env->session->exam().picture(1).isEmpty());

        typeText(child<QPlainTextEdit>(editor, "Text2"), QStringLiteral("子宫大小正常"));
        editor->saveAction()->trigger();
        QCOMPARE(storedRows(), 1);
        editor->findChild<QAction*>(QStringLiteral("sendPacs"))->trigger();
        QTRY_COMPARE(editor->statusBar()->currentMessage(), QStringLiteral("已发送到PACS：1 张图片和报告。"));
        QVERIFY(env->dialogs.messages.isEmpty());

        QCOMPARE(pacs.receivedFiles().size(), 2);
        QString pdfFile;
        for (const QString& file : pacs.receivedFiles()) {
            const QString listing = dcmdump(file);
            // Every object carries the worklist entry's study UID, accession number, name and
            // patient ID.
            QCOMPARE(dumpValue(listing, QStringLiteral("0020,000d")),
                     QStringLiteral("1.2.826.0.1.3680043.2.1125.1002"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0008,0050")), QStringLiteral("ACC1002"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0010")), QStringLiteral("赵^丽"));
            QCOMPARE(dumpValue(listing, QStringLiteral("0010,0020")), QStringLiteral("1002"));
            // The report's object has modality DOC; its file is kept for the PDF check, and the
            // image size checks are skipped for it.
            if (dumpValue(listing, QStringLiteral("0008,0060")) == QStringLiteral("DOC")) {
                pdfFile = file;
                continue;
            }
            const QSize captured = SaneTestDevice::pictureSize();
            // Rows (0028,0010) must equal the captured height and Columns (0028,0011) the width.
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0010")), QString::number(captured.height()));
            QCOMPARE(dumpValue(listing, QStringLiteral("0028,0011")), QString::number(captured.width()));
        }
        QVERIFY(!pdfFile.isEmpty());
        QString error;
        // Same PDF extraction as in sendingAfterSave, here checking that the worklist patient's
        // name and the typed findings are in the printed report.
        runDicomTool(QStringLiteral("dcm2pdf"), {pdfFile, env->path(QStringLiteral("r.pdf"))}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString text = QString::fromUtf8(runDicomTool(
            QStringLiteral("pdftotext"), {env->path(QStringLiteral("r.pdf")), QStringLiteral("-")}, &error));
        QVERIFY2(text.contains(QStringLiteral("赵丽")) && text.contains(QStringLiteral("子宫大小正常")),
                 qPrintable(text));
    }
};

// QTEST_MAIN supplies main() for the test application; the moc include is needed because this
// class is declared in a .cpp file.
QTEST_MAIN(DicomWindowsTest)
#include "tst_dicomwindows.moc"
