/*
 * Tests the backup page of the settings dialog through its widgets: backing up, checking a backup,
 * restoring, cancelling, the note shown for a server database, the reminder setting, and the
 * reminder at start-up. Each test builds its own TestEnvironment, with a fixed clock where times
 * are compared. StationData then writes an exam database with one picture, a phrase dictionary and
 * the settings that name them, and Page opens the dialog on the backup tab. Answers and chosen
 * file names are queued on env.dialogs before the click that asks for them, and finished() waits
 * for the message that ends the page's work.
 */
#include "ExamFixture.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "backup/BackupManifest.h"
#include "settings/SettingsDialog.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace
{

// A doctor's data in the test's folder, named by the settings: an exam with one picture.
struct StationData {
    // The usb folder starts empty and is the folder the tests pick as backup folder, so
    // backupsIn() finds only what a backup wrote there.
    explicit StationData(TestEnvironment& env)
    {
        QDir(env.folder.path()).mkpath(QStringLiteral("images"));
        QDir(env.folder.path()).mkpath(QStringLiteral("usb"));
        exam = env.path(QStringLiteral("echodata.mdb"));
        // Holds 5000 bytes so the restore test can compare the restored picture's size with the
        // original.
        picture = env.touch(QStringLiteral("images/1.bmp"), QByteArray(5000, 'b'));
        writeExamRows(exam,
                      {{{ExamColumns::Name, QStringLiteral("王建国")}, {ExamColumns::Image1, picture}}});
        dictionary = env.path(QStringLiteral("Systemdoc.mdb"));
        if (!createPhraseDictionary(dictionary))
            qFatal("cannot make the dictionary");
        usb = env.path(QStringLiteral("usb"));
        // Every test reads these three places from the settings, so a failed write stops the run
        // with qFatal rather than letting later checks fail for an unclear reason.
        for (const auto& [key, value] :
             {std::pair{SettingsKeys::ExamDatabase, exam}, std::pair{SettingsKeys::Dictionary, dictionary},
              std::pair{SettingsKeys::ImageFolder, env.path(QStringLiteral("images"))}})
            if (!env.settings->write(key, value))
                qFatal("cannot write the settings");
    }
    QString exam;
    QString picture;
    QString dictionary;
    QString usb;
};

struct Page {
    // The QPointer becomes null if the dialog is destroyed elsewhere, and deleting a null pointer
    // in the destructor does nothing.
    explicit Page(TestEnvironment& env) : dialog(new SettingsDialog(*env.session, nullptr))
    {
        dialog->show();
        // Opens straight on the backup tab, which the first test checks through SSTab1's current
        // page.
        dialog->showPage(SettingsDialog::Backup);
    }
    ~Page() { delete dialog; }
    // Looks a widget up by its object name below the dialog.
    template <typename T> T* find(const char* name) const { return child<T>(dialog.data(), name); }
    void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    QPointer<SettingsDialog> dialog;
};

// Waits for the page's work to end, which always ends in a message.
bool finished(TestEnvironment& env, qsizetype messagesBefore)
{
    // Returns false once 30 seconds pass with no new message, so the caller's QVERIFY fails
    // instead of hanging; messagesBefore must be taken before the click.
    return QTest::qWaitFor([&] { return env.dialogs.messages.size() > messagesBefore; }, 30000);
}

QStringList backupsIn(const QString& folder)
{
    // Lists subfolders only, so each finished backup shows up as one name.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class BackupPageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initTestApplication(); }

    void backUpNowThenCheckTheBackup()
    {
        // The fixed clock makes the backup folder's name, the last-backup label and the stored
        // time predictable.
        TestEnvironment env(QDateTime(QDate(2026, 12, 17), QTime(18, 5)));
        StationData data(env);
        Page page(env);
        QCOMPARE(page.find<QTabWidget>("SSTab1")->currentWidget()->objectName(),
                 QStringLiteral("backupPage"));
        QVERIFY(!page.find<QLabel>("backupServerNote")->isVisible());
        QCOMPARE(page.find<QLabel>("lastBackup")->text(), QStringLiteral("从未备份"));

        // No folder yet: said so, nothing run.
        page.click("backUpNow");
        QCOMPARE(env.dialogs.messageTexts().last(),
                 QStringLiteral("请先选择备份文件夹（U盘或网络共享上的文件夹）。"));

        // Queued before the click, because browsing takes the next file name from the queue.
        env.dialogs.fileNames.enqueue(data.usb);
        page.click("browseBackupFolder");
        QCOMPARE(page.find<QLineEdit>("backupFolder")->text(), data.usb);
        // Taken after the no-folder message, so finished() waits for the message this backup
        // produces.
        const qsizetype before = env.dialogs.messages.size();
        page.click("backUpNow");
        // Checked right after the click, while the work is still running: the button is disabled
        // and the progress bar is shown until it ends.
        QVERIFY(!page.find<QPushButton>("backUpNow")->isEnabled());
        QVERIFY(page.find<QProgressBar>("backupProgress")->isVisible());
        QVERIFY(finished(env, before));
        QVERIFY2(env.dialogs.messageTexts().last().startsWith(QStringLiteral("备份完成：")),
                 qPrintable(env.dialogs.messageTexts().last()));
        QVERIFY(page.find<QPushButton>("backUpNow")->isEnabled());
        QVERIFY(!page.find<QProgressBar>("backupProgress")->isVisible());
        QCOMPARE(backupsIn(data.usb), QStringList{QStringLiteral("echo-backup-20261217-180500")});
        QCOMPARE(page.find<QLabel>("lastBackup")->text(), QStringLiteral("2026-12-17 18:05"));
        QCOMPARE(env.settings->read(SettingsKeys::LastBackup), QStringLiteral("2026-12-17T18:05:00"));
        QCOMPARE(env.settings->read(SettingsKeys::BackupFolder), data.usb);

        const QString backup = data.usb + QStringLiteral("/echo-backup-20261217-180500");
        env.dialogs.fileNames.enqueue(backup);
        page.click("verifyBackup");
        // Each check of the backup adds one message, so the wait count grows by one per run.
        QVERIFY(finished(env, before + 1));
        QVERIFY2(env.dialogs.messageTexts().last().startsWith(QStringLiteral("备份完好")),
                 qPrintable(env.dialogs.messageTexts().last()));

        // Opened for ReadWrite without truncating, so writing one byte changes the content and
        // keeps the size; the check must compare content with the manifest to catch it.
        QFile damaged(backup + QStringLiteral("/pictures/1.bmp"));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        damaged.write("c");
        damaged.close();
        env.dialogs.fileNames.enqueue(backup);
        page.click("verifyBackup");
        QVERIFY(finished(env, before + 2));
        QCOMPARE(env.dialogs.messages.last().icon, UserDialogs::Icon::Critical);
        QVERIFY2(env.dialogs.messageTexts().last().contains(QStringLiteral("pictures/1.bmp：内容与清单不符")),
                 qPrintable(env.dialogs.messageTexts().last()));
    }

    // The same restore is run once with the doctor answering No and once with Yes.
    void restoreIsUsedOnlyWhenTheDoctorAgrees_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("否") << false;
        QTest::newRow("是") << true;
    }

    void restoreIsUsedOnlyWhenTheDoctorAgrees()
    {
        QFETCH(bool, agree);
        TestEnvironment env;
        StationData data(env);
        Page page(env);
        typeText(page.find<QLineEdit>("backupFolder"), data.usb);
        qsizetype messages = env.dialogs.messages.size();
        page.click("backUpNow");
        QVERIFY(finished(env, messages));
        const QString backup = data.usb + QLatin1Char('/') + backupsIn(data.usb).first();

        const QString target = env.path(QStringLiteral("恢复"));
        // Two names in order: the backup to restore from, then the folder to restore into.
        env.dialogs.fileNames << backup << target;
        env.dialogs.answers.enqueue(agree ? UserDialogs::Answer::Yes : UserDialogs::Answer::No);
        messages = env.dialogs.messages.size();
        page.click("restoreBackup");
        QVERIFY(finished(env, messages));
        // The first new message is the question; its default answer is No.
        const UserDialogs::Message question = env.dialogs.messages.at(messages);
        QCOMPARE(question.defaultAnswer, UserDialogs::Answer::No);
        QVERIFY2(question.text.contains(QStringLiteral("是否从现在起使用恢复的数据？")),
                 qPrintable(question.text));
        const QString restored = target + QStringLiteral("/echodata.mdb");
        // The files are restored for either answer; only switching to them depends on the answer.
        QVERIFY(QFileInfo::exists(restored));
        QCOMPARE(QFile(target + QStringLiteral("/images/1.bmp")).size(), 5000);

        if (!agree) {
            QCOMPARE(env.settings->read(SettingsKeys::ExamDatabase), data.exam);
            // On No, the question is the only new message and the settings still name the old
            // database.
            QCOMPARE(env.dialogs.messages.size(), messages + 1);
            return;
        }
        QCOMPARE(env.dialogs.messageTexts().last(), QStringLiteral("已改用恢复的数据。"));
        QCOMPARE(env.settings->read(SettingsKeys::ExamDatabase), restored);
        QCOMPARE(env.settings->read(SettingsKeys::Dictionary), target + QStringLiteral("/Systemdoc.mdb"));
        QCOMPARE(env.settings->read(SettingsKeys::ImageFolder), target + QStringLiteral("/images"));
        // 确定 afterwards keeps the restored places, the pages show them.
        page.click("cmdOK");
        QCOMPARE(env.settings->read(SettingsKeys::ExamDatabase), restored);
        QCOMPARE(env.settings->read(SettingsKeys::ImageFolder), target + QStringLiteral("/images"));
        // The current files stay where they were, untouched.
        QCOMPARE(QFile(data.picture).size(), 5000);
        // Restoring copies; the original database still opens.
        VERIFY_SUCCEEDS(ExamDatabase::open(data.exam));
    }

    void cancelLeavesNoBackup()
    {
        TestEnvironment env;
        StationData data(env);
        // Enough pictures that the work is still running when 取消 is pressed.
        QList<ExamRow> rows;
        // Forty pictures of 1 << 20 = 1048576 bytes, about 40 MiB in all, so the backup is still
        // copying when cancel is clicked.
        for (int i = 0; i < 40; ++i)
            rows.append({{ExamColumns::Name, QStringLiteral("病人%1").arg(i)},
                         {ExamColumns::Image1, env.touch(QStringLiteral("images/p%1.bmp").arg(i),
                                                         QByteArray(1 << 20, char('a' + i % 26)))}});
        writeExamRows(data.exam, rows);
        Page page(env);
        typeText(page.find<QLineEdit>("backupFolder"), data.usb);
        const qsizetype before = env.dialogs.messages.size();
        page.click("backUpNow");
        // The cancel button is visible only while work runs, so this also shows the backup has not
        // ended yet.
        QVERIFY(page.find<QPushButton>("cancelBackup")->isVisible());
        page.click("cancelBackup");
        QVERIFY(finished(env, before));
        QCOMPARE(env.dialogs.messageTexts().last(),
                 QStringLiteral("备份已取消，备份文件夹中没有留下这次的文件。"));
        QCOMPARE(backupsIn(data.usb), QStringList());
        // A cancelled backup does not count as the last backup.
        QVERIFY(env.settings->read(SettingsKeys::LastBackup).isEmpty());
        QVERIFY(page.find<QPushButton>("backUpNow")->isEnabled());
    }

    void serverDatabaseSaysWhatIsBackedUp()
    {
        TestEnvironment env;
        // Only the kind of address matters here: a server database shows the note naming pg_dump.
        VERIFY_SUCCEEDS(env.settings->write(SettingsKeys::ExamDatabase,
                                            QStringLiteral("postgresql://bchao1@192.0.2.5:5432/echo")));
        Page page(env);
        QLabel* note = page.find<QLabel>("backupServerNote");
        QVERIFY(note->isVisible());
        QVERIFY(note->text().contains(QStringLiteral("pg_dump")));
    }

    void reminderDaysAreStoredWithTheOtherSettings()
    {
        TestEnvironment env;
        StationData data(env);
        {
            Page page(env);
            // 7 is the spin box's value when nothing is stored.
            QCOMPARE(page.find<QSpinBox>("backupReminderDays")->value(), 7);
            page.click("cmdApply");
            // Left as it was, the default is not written.
            QVERIFY(env.settings->read(SettingsKeys::BackupReminderDays).isEmpty());
            page.find<QSpinBox>("backupReminderDays")->setValue(0);
            // 0 differs from the default, so OK stores it.
            page.click("cmdOK");
        }
        // Read after the page is destroyed at the end of the block.
        QCOMPARE(env.settings->read(SettingsKeys::BackupReminderDays), QStringLiteral("0"));
    }

    void startUpRemindsWithTheLastBackupsDate()
    {
        // The stored time is ten days and fourteen hours before the clock, yet the message says 11
        // days: the days are counted between calendar dates.
        TestEnvironment env(QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
        StationData data(env);
        VERIFY_SUCCEEDS(env.settings->write(SettingsKeys::LastBackup, QStringLiteral("2026-12-06T18:00:00")));
        MainWindow window(*env.session);
        window.startUp();
        // Start-up shows exactly one message, the reminder.
        QCOMPARE(env.dialogs.messageTexts().size(), 1);
        QVERIFY2(env.dialogs.messageTexts().first().startsWith(
                     QStringLiteral("上次备份是 2026-12-06，已经 11 天了。")),
                 qPrintable(env.dialogs.messageTexts().first()));
    }
};

QTEST_MAIN(BackupPageTest)
#include "tst_backuppage.moc"
