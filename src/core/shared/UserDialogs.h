#pragma once

#include <QFont>
#include <QString>
#include <optional>

class QPrinter;

// Every question or message the program puts to the user goes through this seam:
// the real implementation shows Qt dialogs, tests script the answers.
class UserDialogs
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    struct Message {
        QString text;
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        Answer defaultAnswer = Answer::Ok;
    };

    struct FileRequest {
        QString title;
        QString filter;    // Qt form: "数据库 (*.mdb)"
        QString startPath; // folder or file the dialog starts at
    };

    virtual ~UserDialogs() = default;

    virtual Answer message(const Message& message) = 0;
    // Empty text when the user cancels.
    virtual QString openFileName(const FileRequest& request) = 0;
    virtual QString saveFileName(const FileRequest& request) = 0;
    virtual std::optional<QFont> chooseFont(const QFont& initial) = 0;
    // The printer setup dialog: the printer (or a PDF file) and its paper; false when cancelled.
    virtual bool setupPrinter(QPrinter& printer) = 0;

    // A plain OK box with the application's title and no icon.
    void inform(const QString& text);
};

// The title every message box carries unless it names another.
inline QString applicationTitle()
{
    return QStringLiteral("Tiranvel");
}
