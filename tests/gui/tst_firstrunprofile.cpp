#include "TestEnvironment.h"
#include "shared/DataFiles.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/FirstRunProfile.h"
#include "store/PhraseDictionary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class FirstRunProfileTest : public QObject
{
    Q_OBJECT

    static QString starter() { return dataFilePath(QStringLiteral("Systemdoc.mdb")); }

private slots:
    void initTestCase() { initTestApplication(); }

    void emptyStoreGetsAWorkingProfile()
    {
        TestEnvironment env;
        const QString folder = env.path(QStringLiteral("data/echo"));
        QString error;
        QCOMPARE(createFirstRunProfile(*env.settings, folder, starter(), error), ProfileResult::Created);

        const SettingsStore& s = *env.settings;
        const QString exam = s.read(SettingsKeys::ExamDatabase);
        const QString dictionary = s.read(SettingsKeys::Dictionary);
        QCOMPARE(QFileInfo(exam).absolutePath(), folder);
        QVERIFY(dictionary.endsWith(QStringLiteral("/Systemdoc.mdb")));
        QVERIFY(QFileInfo(s.read(SettingsKeys::ImageFolder)).isDir());
        QCOMPARE(s.read(SettingsKeys::MainTitleSize), QStringLiteral(" 22"));
        QCOMPARE(s.read(SettingsKeys::SubTitleSize), QStringLiteral(" 16"));

        auto records = ExamDatabase::open(exam, error);
        QVERIFY2(records, qPrintable(error));
        QCOMPARE(records->records().rowCount(), qint64(0));
        // The doctor's copy of the dictionary takes changes; the installed one stays as it was.
        auto phrases = PhraseDictionary::open(dictionary, error);
        QVERIFY(phrases);
        const auto rows = phrases->rows().size();
        QVERIFY(rows >= 15);
        QVERIFY(phrases->addRow(QStringLiteral("心脏")));
        QCOMPARE(PhraseDictionary::open(starter(), error)->rows().size(), rows);

        // The main window then starts without a single message.
        MainWindow window(*env.session);
        window.startUp();
        QCOMPARE(env.dialogs.messageTexts(), QStringList());

        // A second start changes nothing.
        QCOMPARE(createFirstRunProfile(*env.settings, env.path(QStringLiteral("other")), starter(), error),
                 ProfileResult::AlreadySet);
        QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("other"))));
    }

    void filesAlreadyThereAreKept()
    {
        TestEnvironment env;
        const QString folder = env.path(QStringLiteral("echo"));
        QString error;
        QVERIFY(QDir().mkpath(folder));
        const QString exam = folder + QStringLiteral("/echodata.mdb");
        QVERIFY(createExamDatabase(exam, error));
        {
            auto db = ExamDatabase::open(exam, error);
            db->records().addNew();
            QVERIFY(db->records().setValue(ExamColumns::ExamNo, 7));
            QVERIFY(db->records().update());
        }
        QCOMPARE(createFirstRunProfile(*env.settings, folder, starter(), error), ProfileResult::Created);
        QCOMPARE(env.settings->read(SettingsKeys::ExamDatabase), exam);
        QCOMPARE(ExamDatabase::open(exam, error)->records().rowCount(), qint64(1));
    }

    void missingStarterFailsWithoutSettings()
    {
        TestEnvironment env;
        QString error;
        QCOMPARE(createFirstRunProfile(*env.settings, env.path(QStringLiteral("echo")),
                                       env.path(QStringLiteral("nowhere/Systemdoc.mdb")), error),
                 ProfileResult::Failed);
        QVERIFY2(error.contains(QStringLiteral("找不到")), qPrintable(error));
        QVERIFY(env.settings->isEmpty());
    }

    // The program run by ./run and the launcher, in a fresh home.
    void profileProgramInAFreshHome()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/echo-profile");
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
        const SettingsStore settings(home.filePath(QStringLiteral("config/echo/settings.json")));
        QCOMPARE(settings.read(SettingsKeys::Dictionary),
                 home.filePath(QStringLiteral("share/echo/Systemdoc.mdb")));
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("share/echo/echodata.mdb"))));
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("share/echo/images"))).isDir());
    }
};

QTEST_MAIN(FirstRunProfileTest)
#include "tst_firstrunprofile.moc"
