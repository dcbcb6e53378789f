#pragma once

#include <QDialog>

class UserDialogs;

// Title, version and a button that starts the system's information program.
class AboutBox final : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(UserDialogs& dialogs, QWidget* parent = nullptr);

    // "版本 major.minor.revision".
    static QString versionText();

private:
    void startSystemInfo();

    UserDialogs& m_dialogs;
};
