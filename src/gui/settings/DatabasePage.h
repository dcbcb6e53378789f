#pragma once

#include "shared/BackgroundJob.h"
#include "shared/Result.h"
#include "store/DatabaseCheck.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class Session;
struct ServerDatabaseFields;

// Page "用户辞典": the phrase dictionary file and the exam database, either a file
// (chosen with the file dialogs or typed; a new one can be created here) or a database
// on a PostgreSQL server (host, port, database, user; "测试连接" and "新建" for the exam
// table). The location is stored only by the dialog's 确定/应用. "检查数据库" checks the
// exam database on a worker thread and, when only a file's indexes are damaged, rebuilds
// them after a backup copy. Everything that talks to a server runs off the window's thread.
class DatabasePage final : public QWidget
{
    Q_OBJECT
public:
    explicit DatabasePage(Session& session, QWidget* parent = nullptr);

    QString dictionaryPath() const;
    void setDictionaryPath(const QString& path);
    // The file path, or the URI of the server fields; a failure when a field is missing
    // or wrong.
    Result<QString> examDatabaseLocation() const;
    // A postgresql:// location chooses the server and fills its fields.
    void setExamDatabaseLocation(const QString& location);

private:
    QWidget* makeFileChoice();
    QWidget* makeServerChoice();
    bool onServer() const;
    ServerDatabaseFields serverFields() const;
    void browseDictionary();
    void chooseOrCreateExamDatabase();
    // Runs one server call off the window's thread with the server buttons held, then
    // shows its text (a failure as a warning).
    void runServerCall(QPushButton* button, const QString& busyText, std::function<Result<QString>()> call);
    void testConnection();
    void createServerTable();
    void checkExamDatabase();
    void reportCheck(const Result<DatabaseCheck::Report>& report);
    void reportRebuild();

    Session& m_session;
    QLineEdit* m_dictionary;
    QRadioButton* m_inFile;
    QRadioButton* m_onServer;
    QStackedWidget* m_examChoice;
    QRadioButton* m_choose;
    QRadioButton* m_create;
    QLineEdit* m_examDatabase;
    QPushButton* m_examButton;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_serverDatabase;
    QLineEdit* m_user;
    QString m_sslMode; // of a loaded address; not shown
    QPushButton* m_testButton;
    QPushButton* m_createTableButton;
    QPushButton* m_checkButton;
    // The location under check; a file's rebuilt indexes and the copy made before, read
    // once the rebuild job has finished.
    QString m_checkedPath;
    Result<QString> m_rebuildCopy;
    BackgroundJob m_rebuildJob;
};
