#pragma once

#include "shared/BackgroundJob.h"
#include "shared/Result.h"
#include "store/DatabaseCheck.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class Session;

// Page "用户辞典": the phrase dictionary file and the exam database file, chosen with
// the file dialogs or typed; a new exam database can be created here. The paths are
// stored only by the dialog's 确定/应用. "检查数据库" checks the exam database named in
// the box on a worker thread and, when only its indexes are damaged, rebuilds them after
// a backup copy.
class DatabasePage final : public QWidget
{
    Q_OBJECT
public:
    explicit DatabasePage(Session& session, QWidget* parent = nullptr);

    QString dictionaryPath() const;
    void setDictionaryPath(const QString& path);
    QString examDatabasePath() const;
    void setExamDatabasePath(const QString& path);

private:
    void browseDictionary();
    void chooseOrCreateExamDatabase();
    void checkExamDatabase();
    void reportCheck();
    void reportRebuild();

    Session& m_session;
    QLineEdit* m_dictionary;
    QRadioButton* m_choose;
    QRadioButton* m_create;
    QLineEdit* m_examDatabase;
    QPushButton* m_examButton;
    QPushButton* m_checkButton;
    // The file under check and what the worker found; read once the job has finished.
    QString m_checkedPath;
    Result<DatabaseCheck::Report> m_checkReport;
    Result<QString> m_rebuildCopy;
    BackgroundJob m_checkJob;
};
