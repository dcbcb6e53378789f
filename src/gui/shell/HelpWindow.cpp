/*
 * Shows the help file from the data folder in a standalone text browser window that deletes itself
 * on close and closes on Escape. If the file is absent, the window shows the missing path instead.
 */
#include "shell/HelpWindow.h"

#include "shared/DataFiles.h"

#include <QFileInfo>
#include <QShortcut>
#include <QUrl>

HelpWindow::HelpWindow(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("B超图文管理系统 帮助"));
    resize(760, 620);
    // Read and put away like any other viewer.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    const QString manual = dataFilePath(QStringLiteral("echohelp.hlp"));
    if (QFileInfo::exists(manual)) {
        // The file is loaded as HTML whatever its extension, so relative links resolve against its
        // folder.
        setSource(QUrl::fromLocalFile(manual), QTextDocument::HtmlResource);
    } else {
        setPlainText(QStringLiteral("帮助文件不存在：") + manual);
    }
}
