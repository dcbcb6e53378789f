/*
 * Runs the echo-backup program built beside the test as a child process, pointed through
 * XDG_CONFIG_HOME at the config folder of a temporary home. initTestCase builds that home once: a
 * 3000-byte picture, an exam database whose one row names the picture, and settings naming that
 * database and a dictionary path that is never created. Every test goes through run(), which
 * gathers the exit code, stdout and stderr. backUpVerifyAndRestore builds on its own earlier steps
 * in order: back up, verify, restore twice, then damage the backup so a second verify fails.
 */
#include "ExamFixture.h"
#include "store/ExamDatabase.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// echo-backup as a scheduled job and IT run it: a home of its own whose settings name a
// workstation's files; exit codes 0 / 1 (reason on stderr) / 2 (usage).
class BackupCommandTest : public QObject
{
    Q_OBJECT

    struct Run {
        // Stays -1 when the child crashed, so a crash never matches any expected exit code.
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run run(const QStringList& arguments)
    {
        QProcess command;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        command.setProcessEnvironment(environment);
        command.start(QCoreApplication::applicationDirPath() + QStringLiteral("/echo-backup"), arguments);
        // A child still running after 60 seconds stops the whole test run through qFatal rather
        // than failing one test.
        if (!command.waitForFinished(60000))
            qFatal("echo-backup did not finish: %s", qPrintable(command.errorString()));
        return {command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1,
                QString::fromUtf8(command.readAllStandardOutput()),
                QString::fromUtf8(command.readAllStandardError())};
    }

    // Shared by all tests and removed with everything in it when the test object is destroyed.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("config/echo")));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("data/images")));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("usb")));
        const QString picture = m_home.filePath(QStringLiteral("data/images/1.bmp"));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The size, 3000, is what the restore step compares against to show the picture came back
        // whole.
        file.write(QByteArray(3000, 'p'));
        file.close();
        const QString exam = m_home.filePath(QStringLiteral("data/echodata.mdb"));
        // The row names the picture by its full path; the backup later holds it under pictures/.
        writeExamRows(exam,
                      {{{ExamColumns::Name, QStringLiteral("王建国")}, {ExamColumns::Image1, picture}}});
        SettingsStore settings(m_home.filePath(QStringLiteral("config/echo/settings.json")));
        QVERIFY(settings.write(SettingsKeys::ExamDatabase, exam));
        // No file is ever made at this dictionary path, which is what produces the not-backed-up
        // warning while the backup still exits 0.
        QVERIFY(
            settings.write(SettingsKeys::Dictionary, m_home.filePath(QStringLiteral("data/Systemdoc.mdb"))));
    }

    void usageIsExitCode2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row must give exit code 2 with the usage text first on stderr.
        QTest::newRow("none") << QStringList();
        QTest::newRow("verify without backup") << QStringList{QStringLiteral("--verify")};
        QTest::newRow("restore without target")
            << QStringList{QStringLiteral("--restore"), QStringLiteral("x")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--all"), QStringLiteral("x")};
    }

    void usageIsExitCode2()
    {
        QFETCH(QStringList, arguments);
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith(QStringLiteral("用法：echo-backup")), qPrintable(result.err));
    }

    void backUpVerifyAndRestore()
    {
        // The unplugged folder is never created, so the backup target does not exist and the
        // command exits 1.
        const Run missing = run({m_home.filePath(QStringLiteral("unplugged"))});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains(QStringLiteral("备份文件夹不存在")), qPrintable(missing.err));

        const Run made = run({m_home.filePath(QStringLiteral("usb"))});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // The backup folder's name is not known in advance, so it is found by listing usb, which
        // must hold exactly one folder.
        const QStringList backups =
            QDir(m_home.filePath(QStringLiteral("usb"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(backups.size(), 1);
        const QString backup = m_home.filePath(QStringLiteral("usb/") + backups.first());
        QVERIFY2(made.out.contains(QDir::toNativeSeparators(backup)), qPrintable(made.out));
        // The dictionary is not there: named as not backed up, the backup still made.
        QVERIFY2(made.err.contains(QStringLiteral("找不到，未备份")), qPrintable(made.err));
        SettingsStore settings(m_home.filePath(QStringLiteral("config/echo/settings.json")));
        // A successful backup records when it was made in the settings.
        QVERIFY(!settings.read(SettingsKeys::LastBackup).isEmpty());

        const Run whole = run({QStringLiteral("--verify"), backup});
        QVERIFY2(whole.exitCode == 0, qPrintable(whole.err));

        const QString target = m_home.filePath(QStringLiteral("restored"));
        const Run restored = run({QStringLiteral("--restore"), backup, target});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QCOMPARE(QFile(target + QStringLiteral("/images/1.bmp")).size(), 3000);
        // Never over existing files: the same folder a second time is refused.
        const Run again = run({QStringLiteral("--restore"), backup, target});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("不是空文件夹")), qPrintable(again.err));
        // The settings still name the current files.
        QCOMPARE(settings.read(SettingsKeys::ExamDatabase),
                 m_home.filePath(QStringLiteral("data/echodata.mdb")));

        QFile picture(backup + QStringLiteral("/pictures/1.bmp"));
        QVERIFY(picture.open(QIODevice::ReadWrite));
        // One byte at offset 100 changes from p to q, so the size stays 3000 and only a content
        // comparison with the manifest can find the damage.
        picture.seek(100);
        picture.write("q");
        picture.close();
        const Run damaged = run({QStringLiteral("--verify"), backup});
        QCOMPARE(damaged.exitCode, 1);
        QVERIFY2(damaged.err.contains(QStringLiteral("pictures/1.bmp：内容与清单不符")),
                 qPrintable(damaged.err));
    }
};

QTEST_GUILESS_MAIN(BackupCommandTest)
#include "tst_backupcommand.moc"
