#include "ExamFixture.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "editor/ReportEditor.h"
#include "query/QueryWindow.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/PictureTable.h"
#include "store/ServerDeadline.h"
#include "store/SqlDatabase.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace
{

// How long the window's thread may be kept from its events by a server that does not
// answer: the statements' deadline and a margin for the work around it.
constexpr auto MostBlocked = ServerDeadline::Limit + 3s;
// A server frozen by a test is thawed after this at the latest, so a call that waits
// without a bound comes back and the test fails on the time it blocked.
constexpr auto ThawAfter = std::chrono::duration_cast<std::chrono::seconds>(MostBlocked) + 15s;

// The longest time the window's thread went without serving a timer, measured by a
// timer ticking every 20 ms while it lives.
class Heartbeat final
{
public:
    Heartbeat()
    {
        m_sinceLast.start();
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceLast.restart()); });
        m_timer.start(20);
    }
    std::chrono::milliseconds longestGap()
    {
        QTest::qWait(100); // the tick after the last blocking call
        return std::chrono::milliseconds(m_longest);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

} // namespace

// A shared database server that stops answering (its host frozen, every process of it
// stopped while the kernel still accepts and acknowledges) keeps neither 保存 nor 刷新
// waiting longer than the deadline: the doctor hears that the server does not answer,
// the report stays in the editor and saving again once the server is back stores it once.
class FrozenServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> mainWindow;
    QString location;

    ReportEditor* openEditor()
    {
        child<QAction>(mainWindow.get(), "design")->trigger();
        ReportEditor* editor = mainWindow->reportEditor();
        [&] { QVERIFY(editor); }();
        editor->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(editor)); }();
        return editor;
    }
    static QLineEdit* box(ReportEditor* editor, const char* name) { return child<QLineEdit>(editor, name); }
    static void setText(ReportEditor* editor, const char* name, const QString& text)
    {
        box(editor, name)->clear();
        typeText(box(editor, name), text);
    }
    // Name and findings of every stored row, in stored order.
    QStringList storedRows()
    {
        QStringList rows;
        [&] {
            auto exam = ExamDatabase::open(location);
            VERIFY_SUCCEEDS(exam);
            TableCursor& cursor = (*exam)->records();
            VERIFY_SUCCEEDS(cursor.moveFirst());
            while (!cursor.atEnd()) {
                rows.append(cursor.value(ExamColumns::Name).toString() + QLatin1Char('/') +
                            cursor.value(ExamColumns::Findings).toString());
                VERIFY_SUCCEEDS(cursor.moveNext());
            }
        }();
        return rows;
    }
    QString databaseName() const { return location.section(QLatin1Char('/'), -1); }
    QString lastMessage() const
    {
        return env->dialogs.messages.isEmpty() ? QString() : env->dialogs.messages.last().text;
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        location = testServer().newDatabase();
        VERIFY_SUCCEEDS(createExamDatabase(location));
        const QString dictionary = env->path(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::ExamDatabase, location));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::Dictionary, dictionary));
        mainWindow = std::make_unique<MainWindow>(*env->session);
        mainWindow->startUp();
        QVERIFY2(env->dialogs.messages.isEmpty(),
                 qPrintable(env->dialogs.messageTexts().join(QLatin1Char('|'))));
    }
    void cleanup()
    {
        QCOMPARE(testServer().thaw(), QString());
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        mainWindow.reset();
        env.reset();
    }

    void saveTellsAFrozenServer_data()
    {
        QTest::addColumn<bool>("keptConnection");
        // The connection kept from the last save is probed; without one, a login waits.
        QTest::newRow("kept connection") << true;
        QTest::newRow("new connection") << false;
    }
    void saveTellsAFrozenServer()
    {
        QFETCH(bool, keptConnection);
        ReportEditor* editor = openEditor();
        setText(editor, "name_", QStringLiteral("张三"));
        editor->saveAction()->trigger();
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(lastMessage()));
        if (!keptConnection)
            env->session->keptExamDatabase.reset();
        child<QPlainTextEdit>(editor, "Text2")->setPlainText(QStringLiteral("肝脏大小正常"));

        Heartbeat heartbeat;
        {
            QCOMPARE(testServer().freeze(), QString());
            UndoneAfter thawed(ThawAfter, [] { testServer().thaw(); });
            editor->saveAction()->trigger();
            QCOMPARE(testServer().thaw(), QString());
        }
        const auto blocked = heartbeat.longestGap();
        QVERIFY2(blocked < MostBlocked, qPrintable(QStringLiteral("blocked %1 ms").arg(blocked.count())));
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY2(lastMessage().contains(QStringLiteral("数据库服务器没有响应")), qPrintable(lastMessage()));
        QVERIFY2(lastMessage().contains(QStringLiteral("127.0.0.1:%1").arg(testServer().port())),
                 qPrintable(lastMessage()));
        // Nothing the doctor typed is lost.
        QCOMPARE(mainWindow->reportEditor(), editor);
        QCOMPARE(box(editor, "name_")->text(), QStringLiteral("张三"));
        QCOMPARE(child<QPlainTextEdit>(editor, "Text2")->toPlainText(), QStringLiteral("肝脏大小正常"));
        QVERIFY(env->session->exam().hasUnsavedChanges());

        // The server is back: saving again writes the report, over its own row.
        editor->saveAction()->trigger();
        QCOMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(storedRows(), QStringList{QStringLiteral("张三/肝脏大小正常")});
    }

    // The server froze while it was committing: the commit's answer never comes, so the
    // row may be stored or not. The doctor is told so, and saving again is safe.
    void commitWithoutAnswerIsSavedAgainSafely()
    {
        ReportEditor* editor = openEditor();
        setText(editor, "name_", QStringLiteral("李四"));
        child<QPlainTextEdit>(editor, "Text2")->setPlainText(QStringLiteral("胆囊壁毛糙"));
        // The commit checks a deferred reference to a row another session holds locked:
        // it waits there (up to the save's lock timeout) while the server is frozen.
        for (const QString& statement :
             {QStringLiteral("CREATE TABLE names (name text PRIMARY KEY)"),
              QStringLiteral("INSERT INTO names VALUES ('李四')"),
              QStringLiteral("ALTER TABLE echosysset ADD FOREIGN KEY (\"姓名\") REFERENCES names "
                             "DEFERRABLE INITIALLY DEFERRED")})
            QCOMPARE(testServer().run(databaseName(), statement), QString());
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("holder"));
        holder.setHostName(QStringLiteral("127.0.0.1"));
        holder.setPort(testServer().port());
        holder.setDatabaseName(databaseName());
        holder.setUserName(PostgresTestServer::SuperUser);
        QVERIFY(holder.open());
        QVERIFY(holder.transaction());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("SELECT * FROM names FOR UPDATE")));

        Heartbeat heartbeat;
        {
            UndoneAfter frozen(1s, [] { testServer().freeze(); });
            UndoneAfter thawed(ThawAfter, [] { testServer().thaw(); });
            editor->saveAction()->trigger();
        }
        const auto blocked = heartbeat.longestGap();
        QVERIFY2(blocked < MostBlocked, qPrintable(QStringLiteral("blocked %1 ms").arg(blocked.count())));
        QVERIFY2(env->dialogs.messages.size() == 1,
                 qPrintable(env->dialogs.messageTexts().join(QLatin1Char('|'))));
        QVERIFY2(lastMessage().contains(QStringLiteral("可能已经保存，也可能没有保存")),
                 qPrintable(lastMessage()));
        QVERIFY2(lastMessage().contains(QStringLiteral("数据库服务器没有响应")), qPrintable(lastMessage()));
        QVERIFY(env->session->exam().hasUnsavedChanges());
        QCOMPARE(box(editor, "name_")->text(), QStringLiteral("李四"));

        // Back again: whatever became of that commit, saving again stores the report once.
        QVERIFY(holder.rollback());
        holder.close();
        child<QPlainTextEdit>(editor, "Text2")->setPlainText(QStringLiteral("胆囊壁光滑"));
        editor->saveAction()->trigger();
        QVERIFY2(env->dialogs.messages.size() == 1, qPrintable(lastMessage())); // no question
        QCOMPARE(storedRows(), QStringList{QStringLiteral("李四/胆囊壁光滑")});
        QVERIFY(!env->session->exam().hasUnsavedChanges());
    }

    // Picture bytes travel outside Qt's driver, in both directions: they are bounded by
    // the same deadline and worded alike.
    void pictureTransfersTellAFrozenServer()
    {
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(Qt::red);
        const QString path = env->path(QStringLiteral("1.bmp"));
        QVERIFY(picture.save(path, "BMP"));
        const QString file = env->path(QStringLiteral("exams.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(file));
        writeExamRows(file, {{{ExamColumns::Name, QStringLiteral("赵六")}, {ExamColumns::Image1, path}}});
        SqlDatabase from;
        SqlDatabase to;
        VERIFY_SUCCEEDS(from.open(file));
        VERIFY_SUCCEEDS(to.open(location));

        const auto frozenCall = [](const std::function<QString()>& call) {
            QCOMPARE(testServer().freeze(), QString());
            UndoneAfter thawed(ThawAfter, [] { testServer().thaw(); });
            const QString told = call();
            QCOMPARE(testServer().thaw(), QString());
            QVERIFY2(told.contains(QStringLiteral("数据库服务器没有响应")), qPrintable(told));
        };
        frozenCall([&] {
            const Result<PictureTable::CopiedPictures> copied =
                PictureTable::copyFromFiles(from, to, {{1, 1}}, QDateTime::currentDateTime());
            return copied ? QStringLiteral("copied") : copied.error();
        });
        VERIFY_SUCCEEDS(to.open(location));
        frozenCall([&] {
            const Result<QByteArray> bytes = PictureTable::bytesOf(to, 1, path);
            return bytes ? QStringLiteral("read") : bytes.error();
        });
    }

    void refreshTellsAFrozenServer()
    {
        writeExamRows(location, {{{ExamColumns::Name, QStringLiteral("王五")},
                                  {ExamColumns::ExamDate, QDate(2002, 6, 9)}}});
        child<QAction>(mainWindow.get(), "query")->trigger();
        QueryWindow* query = mainWindow->queryWindow();
        QVERIFY(query);
        QCOMPARE(query->grid()->model()->rowCount(), 1);
        // The grid has read and painted its rows before the server stops.
        QVERIFY(QTest::qWaitForWindowExposed(query));
        QTest::qWait(200);

        Heartbeat heartbeat;
        {
            QCOMPARE(testServer().freeze(), QString());
            UndoneAfter thawed(ThawAfter, [] { testServer().thaw(); });
            QTest::mouseClick(child<QPushButton>(query, "ComRefresh"), Qt::LeftButton);
            QCOMPARE(testServer().thaw(), QString());
        }
        const auto blocked = heartbeat.longestGap();
        QVERIFY2(blocked < MostBlocked, qPrintable(QStringLiteral("blocked %1 ms").arg(blocked.count())));
        QVERIFY2(env->dialogs.messages.size() == 1,
                 qPrintable(env->dialogs.messageTexts().join(QLatin1Char('|'))));
        QVERIFY2(lastMessage().contains(QStringLiteral("数据库服务器没有响应")), qPrintable(lastMessage()));
        QCOMPARE(query->grid()->model()->rowCount(), 1);

        // Back again: 刷新 reads the rows without a word.
        QTest::mouseClick(child<QPushButton>(query, "ComRefresh"), Qt::LeftButton);
        QCOMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(query->grid()->model()->index(0, 0).data().toString(), QStringLiteral("王五"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FrozenServerTest test;
    return runWithTestServer(argc, argv, test);
}

#include "tst_frozenserver.moc"
