#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class Session;

// Page "用户辞典": the phrase dictionary file and the exam database file, chosen with
// the file dialogs or typed; a new exam database can be created here. The paths are
// stored only by the dialog's 确定/应用.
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

    Session& m_session;
    QLineEdit* m_dictionary;
    QRadioButton* m_choose;
    QRadioButton* m_create;
    QLineEdit* m_examDatabase;
    QPushButton* m_examButton;
};
