#pragma once

#include <QDialog>

class UserDialogs;

// Title, version and a button that starts the system's information program.
class frmAbout final : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(UserDialogs& dialogs, QWidget* parent = nullptr);

    // "版本 major.minor.revision".
    static QString versionText();

private:
    void startSystemInfo();

    UserDialogs& m_dialogs;
};
