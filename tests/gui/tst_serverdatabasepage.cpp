/*
 * GUI tests of the settings dialog's database page against a PostgreSQL test server, plus the
 * start-up check and two workstations sharing one server database. Each test builds its own
 * TestEnvironment and points libpq's PGPASSFILE at a file it chooses. It then drives a
 * SettingsDialog through the Dialog wrapper by typing fields and clicking buttons, and checks
 * env.dialogs.messages and the stored exam-database setting. Connection work finishes off the
 * window's thread, so answers are awaited with QTRY and counted by their index. The messages pile
 * up within a test unless it clears them. cleanup unsets PGPASSFILE after every test function.
 */
#include "Loopback.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "editor/ReportEditor.h"
#include "query/QueryWindow.h"
#include "settings/SettingsDialog.h"
#include "shell/MainWindow.h"
#include "shell/StartupDatabaseCheck.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/ServerAddress.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <array>
#include <memory>

// The exam database on a PostgreSQL server, chosen on the settings dialog's database
// page: its fields, 测试连接, 新建, 确定 and 检查数据库 against the test server, the
// start-up check, and two workstations sharing one server.

namespace
{
// Prefix that 确定 puts before the reason it refuses a server; the failure test expects exactly this
// prefix followed by the same text 测试连接 gave.
const QString kNotStored = QStringLiteral("设置没有保存：\r");

// The four text boxes of the server choice, kept as plain strings so a data row can carry an empty
// host or a port such as "70000".
struct ServerFields {
    QString host;
    QString port;
    QString database;
    QString user;
};

// The port becomes decimal text so it can be typed. The user is not read from the uri but passed
// in, defaulting to the superuser, so the same server can be paired with the password role.
ServerFields fieldsOf(const QString& uri, const QString& user = PostgresTestServer::SuperUser)
{
    const ServerAddress address = ServerAddress::parse(uri).value();
    return {address.host, QString::number(address.port), address.database, user};
}

// Only the database name, the form testServer().run and the data rows use.
QString databaseOf(const QString& uri)
{
    return ServerAddress::parse(uri).value().database;
}

// The settings dialog of one workstation; it deletes itself on close.
class Dialog
{
public:
    // A parentless dialog opened straight on the database page. window is a QPointer, so it turns
    // null once the dialog deletes itself on close, which tests check with !dialog.window.
    explicit Dialog(TestEnvironment& env) : window(new SettingsDialog(*env.session, nullptr))
    {
        window->show();
        window->showPage(SettingsDialog::Databases);
    }
    // Wraps a dialog the main window already opened; the wrapper then deletes it like its own.
    explicit Dialog(SettingsDialog* shown) : window(shown) {}
    // Deleting through the QPointer is a no-op when the dialog has already closed and deleted
    // itself, since delete of a null pointer does nothing.
    ~Dialog() { delete window; }

    template <typename T> T* find(const char* name) const { return child<T>(window.data(), name); }
    void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // Select-all and Delete, then key clicks, so the box ends holding exactly text even over a
    // default such as 5432, and the change arrives as typing. An empty text leaves the box empty,
    // which the "no host" and "no database" rows rely on.
    void retype(const char* box, const QString& text) const
    {
        QLineEdit* edit = find<QLineEdit>(box);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Chooses the server and types its fields.
    void typeServer(const ServerFields& fields) const
    {
        // The radio button goes first; the first test sees it turn the examChoice stack from page
        // 0 to page 1.
        QTest::mouseClick(find<QRadioButton>("examOnServer"), Qt::LeftButton);
        retype("serverHost", fields.host);
        retype("serverPort", fields.port);
        retype("serverDatabaseName", fields.database);
        retype("serverUser", fields.user);
    }
    // Reads the boxes back in ServerFields order, for comparing with what fieldsOf expects.
    ServerFields shownServer() const
    {
        return {find<QLineEdit>("serverHost")->text(), find<QLineEdit>("serverPort")->text(),
                find<QLineEdit>("serverDatabaseName")->text(), find<QLineEdit>("serverUser")->text()};
    }

    QPointer<SettingsDialog> window;
};

// Empty until something is stored, which the first test checks after a refused 确定.
QString storedExamDatabase(const TestEnvironment& env)
{
    return env.settings->read(SettingsKeys::ExamDatabase);
}

// libpq reads passwords from PGPASSFILE (else ~/.pgpass) and PGPASSWORD: each test sets
// its own, so that no password of the machine's user takes part.
void usePasswordFile(const QString& path)
{
    // Naming a path that does not exist, such as "no-pgpass", leaves libpq no password file, and
    // clearing PGPASSWORD removes the other source.
    qputenv("PGPASSFILE", QFile::encodeName(path));
    qunsetenv("PGPASSWORD");
}

// A password file as a doctor would write it, with the given mode.
QString writePasswordFile(const TestEnvironment& env, QFile::Permissions mode)
{
    // One line of the form host:port:database:user:password, with * matching any database, and an
    // entry only for the password role.
    const QString path = env.touch(QStringLiteral("pgpass"),
                                   QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                                       .arg(testServer().port())
                                       .arg(PostgresTestServer::PasswordUser, PostgresTestServer::Password)
                                       .toUtf8());
    // The mode is set after writing. A group- or other-readable file is ignored by libpq, which
    // the 0644 data row uses.
    QFile::setPermissions(path, mode);
    return path;
}

} // namespace

// Lets ServerFields be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ServerFields)

class ServerDatabasePageTest : public QObject
{
    Q_OBJECT

    // A server database holding the exam table, open to the password role as well.
    QString examUri;

private slots:
    // One exam database serves the whole run. The GRANT opens both tables to the password role, so
    // the password test meets only the login question.
    void initTestCase()
    {
        initTestApplication();
        examUri = testServer().newDatabase();
        VERIFY_SUCCEEDS(createExamDatabase(examUri));
        QCOMPARE(
            testServer().run(databaseOf(examUri), QStringLiteral("GRANT ALL ON echosysset, echopicture TO %1")
                                                      .arg(PostgresTestServer::PasswordUser)),
            QString());
    }

    // Tests set PGPASSFILE per case; unsetting it keeps one test's password file away from the
    // next.
    void cleanup() { qunsetenv("PGPASSFILE"); }

    // Uses a fresh database without the exam table and never clears messages, so the expected
    // answers sit at indexes 0 to 5 in order.
    void serverDatabaseIsTestedCreatedAndStored()
    {
        TestEnvironment env;
        usePasswordFile(env.path(QStringLiteral("no-pgpass")));
        const QString uri = testServer().newDatabase();
        const QString shown = ServerAddress::parse(uri)->shown();
        {
            // Inner scope: the wrapper is gone before the stored setting is read and the dialog is
            // opened again.
            Dialog dialog(env);
            QVERIFY(dialog.find<QRadioButton>("examInFile")->isChecked());
            QCOMPARE(dialog.find<QStackedWidget>("examChoice")->currentIndex(), 0);
            QCOMPARE(dialog.find<QLineEdit>("serverPort")->text(), QStringLiteral("5432"));
            // Passwords stay out of the settings: the page says where they go and asks for none.
            const QString hint = dialog.find<QLabel>("serverPasswordHint")->text();
            QVERIFY2(hint.contains(QStringLiteral("~/.pgpass")) && hint.contains(QStringLiteral("0600")),
                     qPrintable(hint));
            // No box hides its text in password mode, matching the hint that passwords live only
            // in ~/.pgpass.
            for (const QLineEdit* box : dialog.window->findChildren<QLineEdit*>())
                QVERIFY2(box->echoMode() == QLineEdit::Normal, qPrintable(box->objectName()));

            dialog.typeServer(fieldsOf(uri));
            QCOMPARE(dialog.find<QStackedWidget>("examChoice")->currentIndex(), 1);
            QPushButton* test = dialog.find<QPushButton>("testConnection");
            dialog.click("testConnection");
            // The call runs off the window's thread: the click returns at once.
            QVERIFY(env.dialogs.messages.isEmpty());
            // Until the background call answers, the button is disabled and relabelled, and it
            // returns to 测试连接 afterwards.
            QVERIFY(!test->isEnabled());
            QCOMPARE(test->text(), QStringLiteral("正在连接…"));
            QTRY_COMPARE(env.dialogs.messages.size(), 1);
            QCOMPARE(env.dialogs.messages[0].text,
                     QStringLiteral("连接成功：%1\r数据库中还没有检查记录表 echosysset，请点“新建”建立。")
                         .arg(shown));
            QCOMPARE(env.dialogs.messages[0].icon, UserDialogs::Icon::None);
            QVERIFY(test->isEnabled());
            QCOMPARE(test->text(), QStringLiteral("测试连接"));

            // Without the table the server is refused as a foreign file is; it is reached
            // off the window's thread, 确定 and 应用 held meanwhile.
            dialog.click("cmdOK");
            // Still one message right after 确定: the check runs in the background, and both 确定 and
            // 应用 stay disabled until it ends.
            QCOMPARE(env.dialogs.messages.size(), 1);
            QVERIFY(!dialog.find<QPushButton>("cmdOK")->isEnabled());
            QVERIFY(!dialog.find<QPushButton>("cmdApply")->isEnabled());
            QTRY_COMPARE(env.dialogs.messages.size(), 2);
            QVERIFY2(env.dialogs.messages[1].text.startsWith(
                         kNotStored + QStringLiteral("数据库服务器上的数据库中没有检查记录表 echosysset")),
                     qPrintable(env.dialogs.messages[1].text));
            // The refusal leaves the dialog open and stores nothing.
            QVERIFY(dialog.window);
            QVERIFY(dialog.find<QPushButton>("cmdOK")->isEnabled());
            QCOMPARE(storedExamDatabase(env), QString());

            dialog.click("createServerTable");
            QTRY_COMPARE(env.dialogs.messages.size(), 3);
            QCOMPARE(env.dialogs.messages[2].text,
                     QStringLiteral("已在数据库服务器上新建检查记录表 echosysset：") + shown);
            // Opened apart from the dialog, the new table must be empty and carry every exam
            // column.
            const auto exam = ExamDatabase::open(uri);
            VERIFY_SUCCEEDS(exam);
            QCOMPARE((*exam)->records().rowCount().value_or(-1), 0);
            QCOMPARE((*exam)->records().columns().size(), examTableColumns().size());
            QVERIFY((*exam)->records().hasColumns(examTableColumns()));

            // A second 新建 leaves the table there alone.
            dialog.click("createServerTable");
            // Index 3 is the warning that the table already exists; nothing is dropped or rebuilt.
            QTRY_COMPARE(env.dialogs.messages.size(), 4);
            QVERIFY2(env.dialogs.messages[3].text.contains(
                         QStringLiteral("已经有检查记录表 echosysset，没有新建")),
                     qPrintable(env.dialogs.messages[3].text));
            QCOMPARE(env.dialogs.messages[3].icon, UserDialogs::Icon::Warning);

            dialog.click("testConnection");
            QTRY_COMPARE(env.dialogs.messages.size(), 5);
            QCOMPARE(
                env.dialogs.messages[4].text,
                QStringLiteral("连接成功：%1\r数据库中已有检查记录表 echosysset，可以使用。").arg(shown));

            dialog.click("cmdOK");
            // Now accepted: the dialog closes and deletes itself, nulling the QPointer.
            QTRY_VERIFY(!dialog.window);
        }
        // The stored value is the uri exactly as newDatabase produced it.
        QCOMPARE(storedExamDatabase(env), uri);

        // Opened again, the dialog shows the server; 检查数据库 reaches it and offers no rebuild.
        Dialog again(env);
        QVERIFY(again.find<QRadioButton>("examOnServer")->isChecked());
        QCOMPARE(again.find<QStackedWidget>("examChoice")->currentIndex(), 1);
        const ServerFields expected = fieldsOf(uri);
        const ServerFields shownFields = again.shownServer();
        QCOMPARE(shownFields.host, expected.host);
        QCOMPARE(shownFields.port, expected.port);
        QCOMPARE(shownFields.database, expected.database);
        QCOMPARE(shownFields.user, expected.user);
        // The file box stays empty, since only the server was ever chosen.
        QCOMPARE(again.find<QLineEdit>("txtkuname")->text(), QString());
        // Still five: reopening the dialog says nothing by itself.
        QCOMPARE(env.dialogs.messages.size(), 5);
        again.click("checkDatabase");
        QTRY_COMPARE(env.dialogs.messages.size(), 6);
        QCOMPARE(env.dialogs.messages[5].text,
                 QStringLiteral("数据库服务器连接正常，检查记录表完好：") + shown);
        QCOMPARE(env.dialogs.messages[5].icon, UserDialogs::Icon::None);

        // Back to a file: the file box is what 确定 stores.
        const QString file = env.path(QStringLiteral("exams.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(file));
        QTest::mouseClick(again.find<QRadioButton>("examInFile"), Qt::LeftButton);
        again.find<QLineEdit>("txtkuname")->setText(file);
        again.click("cmdApply");
        // Compared at once without QTRY, so storing a file location is done when the 应用 click
        // returns.
        QCOMPARE(storedExamDatabase(env), file);
    }

    // Each way a server can fail is told by its own reason, on 测试连接 and on 确定 alike,
    // and the setting stays as it was.
    void serverFailuresAreToldApart_data()
    {
        QTest::addColumn<ServerFields>("fields");
        QTest::addColumn<int>("passwordFileMode"); // 0: no password file
        QTest::addColumn<QString>("reason");
        // Port of the live test server; rows that need a login use it.
        const QString port = QString::number(testServer().port());
        const QString exams = databaseOf(examUri);
        const QString host = QStringLiteral("127.0.0.1");
        const QString user = PostgresTestServer::SuperUser;
        const QString doctor = PostgresTestServer::PasswordUser;
        // Loopback::freePort gives a port with no server, so the connection itself fails.
        QTest::newRow("nobody listens on the port")
            << ServerFields{host, QString::number(Loopback::freePort()), exams, user} << 0
            << QStringLiteral("无法连接数据库服务器，请检查服务器是否在运行、地址和端口是否正确：");
        QTest::newRow("no such database") << ServerFields{host, port, QStringLiteral("no_such_exams"), user}
                                          << 0 << QStringLiteral("数据库服务器上没有数据库“no_such_exams”：");
        // Without any password file the password role cannot log in.
        QTest::newRow("password role without a password file")
            << ServerFields{host, port, exams, doctor} << 0
            << QStringLiteral("数据库服务器拒绝登录，请检查用户名和密码（密码写在 ~/.pgpass 中）：");
        // libpq ignores a password file others may read.
        QTest::newRow("password file readable by others")
            << ServerFields{host, port, exams, doctor} << 0644
            << QStringLiteral("数据库服务器拒绝登录，请检查用户名和密码（密码写在 ~/.pgpass 中）：");
        // These rows fail on the field values themselves, each with a reason naming the faulty
        // field.
        QTest::newRow("no host") << ServerFields{QString(), port, exams, user} << 0
                                 << QStringLiteral("请填写数据库服务器的主机名或地址");
        QTest::newRow("no database") << ServerFields{host, port, QString(), user} << 0
                                     << QStringLiteral("请填写数据库服务器上的数据库名。");
        QTest::newRow("port out of range") << ServerFields{host, QStringLiteral("70000"), exams, user} << 0
                                           << QStringLiteral("端口应是 1 到 65535 之间的数字：70000");
        // A blank and a semicolon in the database name are refused as characters the connection
        // address cannot hold.
        QTest::newRow("blank in the database name")
            << ServerFields{host, port, QStringLiteral("exams; drop"), user} << 0
            << QStringLiteral("连接地址中含有不能使用的字符");
    }
    void serverFailuresAreToldApart()
    {
        QFETCH(ServerFields, fields);
        QFETCH(int, passwordFileMode);
        QFETCH(QString, reason);
        TestEnvironment env;
        // The only nonzero mode in the data is 0644, so any nonzero value writes the file with
        // ReadOwner, WriteOwner, ReadGroup and ReadOther.
        usePasswordFile(
            passwordFileMode == 0
                ? env.path(QStringLiteral("no-pgpass"))
                : writePasswordFile(env, QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ReadGroup | QFile::ReadOther)));
        // A valid file setting stored first, so the test can prove a failed server leaves it
        // unchanged.
        const QString before = env.path(QStringLiteral("before.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(before));
        env.settings->write(SettingsKeys::ExamDatabase, before);

        Dialog dialog(env);
        dialog.typeServer(fields);
        dialog.click("testConnection");
        QTRY_COMPARE(env.dialogs.messages.size(), 1);
        const UserDialogs::Message told = env.dialogs.messages[0];
        QVERIFY2(told.text.startsWith(reason), qPrintable(told.text));
        QCOMPARE(told.icon, UserDialogs::Icon::Warning);

        // Leaving the database page before 确定 checks that the refusal turns the dialog back to the
        // page at fault.
        dialog.window->showPage(SettingsDialog::HospitalInfo);
        dialog.click("cmdOK");
        QTRY_COMPARE(env.dialogs.messages.size(), 2);
        // Exactly the prefix plus the text 测试连接 gave, so both buttons tell the same reason.
        QCOMPARE(env.dialogs.messages[1].text, kNotStored + told.text);
        QVERIFY(dialog.window);
        QCOMPARE(dialog.find<QTabWidget>("SSTab1")->currentIndex(), int(SettingsDialog::Databases));
        QCOMPARE(storedExamDatabase(env), before);
        QVERIFY(dialog.find<QPushButton>("cmdOK")->isEnabled());
    }

    // The password lives in a 0600 file libpq reads; the setting names only the user.
    void passwordFileLetsThePasswordRoleIn()
    {
        TestEnvironment env;
        usePasswordFile(writePasswordFile(env, QFile::ReadOwner | QFile::WriteOwner));
        const ServerFields fields = fieldsOf(examUri, PostgresTestServer::PasswordUser);
        // The stored location must equal the server uri for the password role, with no password in
        // it.
        const QString expected = testServer().uri(fields.database, PostgresTestServer::PasswordUser);
        {
            Dialog dialog(env);
            dialog.typeServer(fields);
            dialog.click("testConnection");
            QTRY_COMPARE(env.dialogs.messages.size(), 1);
            QCOMPARE(env.dialogs.messages[0].text,
                     QStringLiteral("连接成功：%1\r数据库中已有检查记录表 echosysset，可以使用。")
                         .arg(ServerAddress::parse(expected)->shown()));
            dialog.click("cmdOK");
            QTRY_VERIFY(!dialog.window);
        }
        QCOMPARE(storedExamDatabase(env), expected);
        // The raw settings file must not contain the password bytes anywhere.
        QFile stored(env.settings->filePath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(!stored.readAll().contains(PostgresTestServer::Password.toUtf8()));
    }

    // At start-up a server location is never taken for a file: the check reaches the
    // server off the window's thread and says what failed.
    void startUpTellsWhyTheServerCannotBeUsed_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason"); // empty: nothing to say
        QTest::newRow("sound") << examUri << QString();
        // The live server's uri with ":port/" swapped for an unused port, so only the port differs
        // from a sound address.
        QTest::newRow("server down") << testServer()
                                            .uri(databaseOf(examUri))
                                            .replace(QStringLiteral(":%1/").arg(testServer().port()),
                                                     QStringLiteral(":%1/").arg(Loopback::freePort()))
                                     << QStringLiteral("无法连接数据库服务器");
        QTest::newRow("no such database") << testServer().uri(QStringLiteral("no_such_exams"))
                                          << QStringLiteral("数据库服务器上没有数据库“no_such_exams”");
        // A fresh database on which createExamDatabase never ran.
        QTest::newRow("no exam table") << testServer().newDatabase()
                                       << QStringLiteral("数据库服务器上的数据库中没有检查记录表 echosysset");
    }
    void startUpTellsWhyTheServerCannotBeUsed()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        TestEnvironment env;
        usePasswordFile(env.path(QStringLiteral("no-pgpass")));
        const QString dictionary = env.path(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
        env.settings->write(SettingsKeys::ExamDatabase, uri);
        env.settings->write(SettingsKeys::Dictionary, dictionary);
        // The window holds *env.session, so it is declared after env and is destroyed first.
        MainWindow window(*env.session);
        window.startUp();
        // The check goes once it has told its finding; the address is never taken for a
        // file, so nothing else is said and no database is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<StartupDatabaseCheck*>(), 15000);
        // No settings dialog opens, unlike start-up with no database set at all, seen in
        // twoRoomsShareOneServer.
        QVERIFY(!window.settingsDialog());
        // The "sound" row expects silence.
        if (reason.isEmpty()) {
            QVERIFY2(env.dialogs.messages.isEmpty(), qPrintable(env.dialogs.messageTexts().join(u'|')));
            return;
        }
        QCOMPARE(env.dialogs.messages.size(), 1);
        const QString told = env.dialogs.messages[0].text;
        QVERIFY2(told.startsWith(
                     QStringLiteral("检查记录保存在数据库服务器上，现在无法使用，报告不能保存和查询：\r") +
                     reason),
                 qPrintable(told));
        QCOMPARE(env.dialogs.messages[0].icon, UserDialogs::Icon::Warning);
    }

    // Two workstations, each set to the same server through its own settings dialog, see
    // each other's saved reports in the query window and in the register book.
    void twoRoomsShareOneServer()
    {
        // A fresh database without the table, reached as the superuser.
        const ServerFields server = fieldsOf(testServer().newDatabase());
        struct Room {
            Room(QString patient, QString examNo) : patient(std::move(patient)), examNo(std::move(examNo)) {}
            QString patient;
            QString examNo;
            // Held by pointer so Room can be moved into the array. window is declared after env,
            // so it is destroyed first, while env.session still exists.
            std::unique_ptr<TestEnvironment> env = std::make_unique<TestEnvironment>();
            std::unique_ptr<MainWindow> window;
        };
        std::array<Room, 2> rooms{Room{QStringLiteral("甲室患者"), QStringLiteral("1001")},
                                  Room{QStringLiteral("乙室患者"), QStringLiteral("2001")}};
        // PGPASSFILE is process-wide, so the first room's path serves both rooms.
        usePasswordFile(rooms[0].env->path(QStringLiteral("no-pgpass")));
        for (Room& room : rooms) {
            TestEnvironment& env = *room.env;
            const QString dictionary = env.path(QStringLiteral("Systemdoc.mdb"));
            VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
            env.settings->write(SettingsKeys::Dictionary, dictionary);
            room.window = std::make_unique<MainWindow>(*env.session);
            room.window->startUp();
            // With no exam database set, start-up gives this one message and opens the settings
            // dialog wrapped below.
            QCOMPARE(env.dialogs.messageTexts(), QStringList{QStringLiteral("请指定系统数据库！")});
            {
                Dialog dialog(room.window->settingsDialog());
                QVERIFY(dialog.window);
                dialog.typeServer(server);
                // The first room makes the table, the second finds it.
                if (&room == &rooms[0]) {
                    dialog.click("createServerTable");
                    // Two messages: the start-up request plus the creation notice. The second room
                    // skips 新建 and finds the table already there.
                    QTRY_COMPARE(env.dialogs.messages.size(), 2);
                }
                dialog.click("cmdOK");
                QTRY_VERIFY(!dialog.window);
            }
            // Cleared so the save check below sees only what saving says.
            env.dialogs.messages.clear();

            child<QAction>(room.window.get(), "newreport")->trigger();
            ReportEditor* editor = room.window->reportEditor();
            QVERIFY(editor);
            typeText(child<QLineEdit>(editor, "name_"), room.patient);
            QLineEdit* examNo = child<QLineEdit>(editor, "index_");
            // Select-all before typing replaces whatever exam number the new report starts with.
            examNo->selectAll();
            QTest::keyClicks(examNo, room.examNo);
            editor->saveAction()->trigger();
            QVERIFY2(env.dialogs.messages.isEmpty(), qPrintable(env.dialogs.messageTexts().join(u'|')));
            QCOMPARE(editor->statusBar()->currentMessage(), QStringLiteral("报告已保存"));
        }

        for (Room& room : rooms) {
            child<QAction>(room.window.get(), "query")->trigger();
            QueryWindow* query = room.window->queryWindow();
            QVERIFY2(query, qPrintable(room.env->dialogs.messageTexts().join(u'|')));
            const QAbstractItemModel* grid = query->grid()->model();
            QStringList names;
            for (int row = 0; row < grid->rowCount(); ++row)
                names.append(grid->index(row, 0).data().toString());
            // Each room's grid lists both patients, the first room's first, so each room sees the
            // other's saved report.
            QCOMPARE(names, (QStringList{rooms[0].patient, rooms[1].patient}));
        }

        // The second room's register book (output mode 2) lists both rooms' exams.
        MainWindow& second = *rooms[1].window;
        // Chooses the view mode whose action data is "table", which sets the register book.
        for (QAction* mode : child<QMenu>(&second, "viewModeMenu")->actions())
            if (mode->data() == QStringLiteral("table"))
                mode->trigger();
        QCOMPARE(second.output().mode(), OutputMode::RegisterBook);
        const QString pdf = rooms[1].env->path(QStringLiteral("book.pdf"));
        rooms[1].env->dialogs.fileNames.enqueue(pdf);
        child<QAction>(&second, "exportpdf")->trigger();
        QVERIFY2(rooms[1].env->dialogs.messages.isEmpty(),
                 qPrintable(rooms[1].env->dialogs.messageTexts().join(u'|')));
        // pdftotext writes the PDF's text to standard output ("-"), where both patient names are
        // searched for.
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString book = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(book.contains(rooms[0].patient) && book.contains(rooms[1].patient), qPrintable(book));
    }
};

int main(int argc, char** argv)
{
    // The QApplication exists before the test object and lives until runWithTestServer returns.
    QApplication app(argc, argv);
    ServerDatabasePageTest test;
    return runWithTestServer(argc, argv, test);
}

#include "tst_serverdatabasepage.moc"
