#pragma once

#include <QTextBrowser>

// Shows the manual echohelp.hlp at its contents page.
class HelpWindow final : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
};
