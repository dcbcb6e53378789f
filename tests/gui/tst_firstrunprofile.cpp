/*
 * Tests first-run profile creation, both through createFirstRunProfile and through the
 * echo-profile program run as a child process. The in-process tests pass a TestEnvironment's
 * settings, a target folder and the starter dictionary path, then check the settings written, the
 * files made in that folder, and that the main window starts with no message. Other cases check
 * that a second call reports AlreadySet and does no file work, that an existing exam file is kept,
 * and that a missing starter fails before any setting is written. The process tests point the
 * child's home and config and data folders at a temporary directory, so what it writes can be
 * inspected there.
 */
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "imaging/CaptureOptions.h"
#include "shared/DataFiles.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/FirstRunProfile.h"
#include "store/PhraseDictionary.h"
#include "store/StudyTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class FirstRunProfileTest : public QObject
{
    Q_OBJECT

    static QString starter() { return dataFilePath(QStringLiteral("Systemdoc.mdb")); }
    // Sets HOME, XDG_CONFIG_HOME and XDG_DATA_HOME to folders inside the temporary directory, so
    // the child program writes there and not in the real home. The later paths under config/echo
    // and share/echo depend on this.
    static QProcessEnvironment freshHome(const QTemporaryDir& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
        return environment;
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void emptyStoreGetsAWorkingProfile()
    {
        TestEnvironment env;
        // The folder does not exist yet, so profile creation has to make it before it can put the
        // exam database there.
        const QString folder = env.path(QStringLiteral("data/echo"));
        const Result<ProfileOutcome> profile = createFirstRunProfile(*env.settings, folder, starter());
        VERIFY_SUCCEEDS(profile);
        QCOMPARE(*profile, ProfileOutcome::Created);

        const SettingsStore& s = *env.settings;
        const QString exam = s.read(SettingsKeys::ExamDatabase);
        const QString dictionary = s.read(SettingsKeys::Dictionary);
        QCOMPARE(QFileInfo(exam).absolutePath(), folder);
        QVERIFY(dictionary.endsWith(QStringLiteral("/Systemdoc.mdb")));
        QVERIFY(QFileInfo(s.read(SettingsKeys::ImageFolder)).isDir());
        // Compared as exact strings, so the leading space in the expected value must match.
        QCOMPARE(s.read(SettingsKeys::MainTitleSize), QStringLiteral(" 22"));
        QCOMPARE(s.read(SettingsKeys::SubTitleSize), QStringLiteral(" 16"));
        QCOMPARE(s.read(SettingsKeys::SubTitle), QStringLiteral("超声检查报告单"));
        QCOMPARE(s.read(SettingsKeys::NumberLabel), QStringLiteral("B超号"));
        QVERIFY(CaptureOptions::selectsNextEmptySlot(s));

        auto records = ExamDatabase::open(exam);
        VERIFY_SUCCEEDS(records);
        // value_or(-1) turns a failed count into a mismatch instead of a silent pass; a new
        // database must have no rows but must already have the study table.
        QCOMPARE((*records)->records().rowCount().value_or(-1), qint64(0));
        QCOMPARE(StudyTable::present((*records)->database()).value_or(false), true);
        // The doctor's copy of the dictionary takes changes; the installed one stays as it was.
        auto phrases = PhraseDictionary::open(dictionary);
        VERIFY_SUCCEEDS(phrases);
        // An error yields an empty list, so a failed read fails the at-least-15 check instead of
        // being skipped.
        const auto rows = (*phrases)->rows().value_or(QList<PartRow>()).size();
        QVERIFY(rows >= 15);
        VERIFY_SUCCEEDS((*phrases)->addRow(QStringLiteral("心脏")));
        auto installed = PhraseDictionary::open(starter());
        VERIFY_SUCCEEDS(installed);
        QCOMPARE((*installed)->rows().value_or(QList<PartRow>()).size(), rows);

        // The main window then starts without a single message.
        MainWindow window(*env.session);
        window.startUp();
        QCOMPARE(env.dialogs.messageTexts(), QStringList());

        // A second start changes nothing.
        const Result<ProfileOutcome> second =
            createFirstRunProfile(*env.settings, env.path(QStringLiteral("other")), starter());
        VERIFY_SUCCEEDS(second);
        QCOMPARE(*second, ProfileOutcome::AlreadySet);
        // The second folder is never created, which shows AlreadySet returns before any file work.
        QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("other"))));
    }

    void filesAlreadyThereAreKept()
    {
        TestEnvironment env;
        const QString folder = env.path(QStringLiteral("echo"));
        QVERIFY(QDir().mkpath(folder));
        const QString exam = folder + QStringLiteral("/echodata.mdb");
        // The exam file is created and given one row before the profile runs. The inner block ends
        // the database handle before createFirstRunProfile opens the same file.
        VERIFY_SUCCEEDS(createExamDatabase(exam));
        {
            auto db = ExamDatabase::open(exam);
            VERIFY_SUCCEEDS(db);
            TableCursor& records = (*db)->records();
            records.addNew();
            QVERIFY(records.setValue(ExamColumns::ExamNo, 7));
            QVERIFY(records.update());
        }
        const Result<ProfileOutcome> profile = createFirstRunProfile(*env.settings, folder, starter());
        VERIFY_SUCCEEDS(profile);
        QCOMPARE(*profile, ProfileOutcome::Created);
        QCOMPARE(env.settings->read(SettingsKeys::ExamDatabase), exam);
        auto kept = ExamDatabase::open(exam);
        VERIFY_SUCCEEDS(kept);
        // One row, not zero, shows the file was reused and not replaced by a new empty database.
        QCOMPARE((*kept)->records().rowCount().value_or(-1), qint64(1));
    }

    void missingStarterFailsWithoutSettings()
    {
        TestEnvironment env;
        const Result<ProfileOutcome> profile =
            createFirstRunProfile(*env.settings, env.path(QStringLiteral("echo")),
                                  env.path(QStringLiteral("nowhere/Systemdoc.mdb")));
        // This fails on the starter path; the folder passed here is never used.
        QVERIFY(!profile);
        QVERIFY2(profile.error().contains(QStringLiteral("找不到")), qPrintable(profile.error()));
        // No setting is written when the starter is missing, so a later start still counts as a
        // first start.
        QVERIFY(env.settings->isEmpty());
    }

    // A damaged settings file is no first start: the launcher leaves it and the files as
    // they are, and the program says so before asking for the database.
    void unreadableSettingsAreKept()
    {
        QTemporaryDir home;
        // Cut off in the middle of an object, so the file cannot be parsed as JSON.
        const QByteArray damaged("{\"application\": \"echo\", \"sect");
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/echo"))));
        const QString settingsFile = home.filePath(QStringLiteral("config/echo/settings.json"));
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        QProcess process;
        process.setProcessEnvironment(freshHome(home));
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/echo-profile"), {});
        // Waits up to 30000 ms; a hang makes this check fail instead of blocking the test run.
        QVERIFY(process.waitForFinished(30000));
        QVERIFY(process.exitCode() != 0);
        const QString said = QString::fromLocal8Bit(process.readAllStandardError());
        // The error text must also name the settings file, so it shows which file could not be
        // read.
        QVERIFY2(said.contains(QStringLiteral("无法读取")) && said.contains(settingsFile), qPrintable(said));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        // No data folder was made, so the launcher stopped before creating any files.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("share/echo"))));

        ScriptedDialogs dialogs;
        FixedClock clock;
        // The window reads the same damaged file the launcher left in place.
        SettingsStore settings(settingsFile);
        Session session(settings, dialogs, clock);
        MainWindow window(session);
        window.startUp();
        const QStringList messages = dialogs.messageTexts();
        // At least two messages are needed: first the one about the settings file, then, somewhere
        // in the list, the request for the system database.
        QVERIFY2(messages.size() >= 2, qPrintable(messages.join(u'|')));
        QVERIFY2(messages.first().contains(QStringLiteral("设置文件无法读取")), qPrintable(messages.first()));
        QVERIFY(messages.contains(QStringLiteral("请指定系统数据库！")));
    }

    // The program run by ./run and the launcher, in a fresh home.
    void profileProgramInAFreshHome()
    {
        QTemporaryDir home;
        const QProcessEnvironment environment = freshHome(home);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/echo-profile");
        // The first run creates the profile and the second finds it set. Both must exit with 0 and
        // write nothing to stderr; only stdout differs between the two.
        for (int run = 0; run < 2; ++run) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(program, {});
            QVERIFY(process.waitForFinished(30000));
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(process.readAllStandardError(), QByteArray());
            // Only the first start reports the new folder.
            QCOMPARE(process.readAllStandardOutput().isEmpty(), run == 1);
        }
        // Reads the settings file from the config folder that XDG_CONFIG_HOME pointed to during
        // the runs.
        const SettingsStore settings(home.filePath(QStringLiteral("config/echo/settings.json")));
        QCOMPARE(settings.read(SettingsKeys::Dictionary),
                 home.filePath(QStringLiteral("share/echo/Systemdoc.mdb")));
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("share/echo/echodata.mdb"))));
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("share/echo/images"))).isDir());
    }
};

// Creates the application object and runs every private slot of the test class in declaration
// order.
QTEST_MAIN(FirstRunProfileTest)
#include "tst_firstrunprofile.moc"
