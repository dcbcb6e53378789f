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
        QString filter;              // Qt form: "数据库 (*.mdb)"
        QString startPath;           // folder or file the dialog starts at
        QString selectedFilter = {}; // one entry of `filter`, chosen when the dialog opens
    };

    struct TextRequest {
        QString prompt;
        QString title;
        QString initialText;
    };

    virtual ~UserDialogs() = default;

    virtual Answer message(const Message& message) = 0;
    // An input box; nothing when the user cancels.
    virtual std::optional<QString> inputText(const TextRequest& request) = 0;
    // Empty text when the user cancels.
    virtual QString openFileName(const FileRequest& request) = 0;
    virtual QString saveFileName(const FileRequest& request) = 0;
    // A folder that exists (the dialog may make a new one); empty when cancelled. Uses
    // the request's title and start path.
    virtual QString existingFolder(const FileRequest& request) = 0;
    virtual std::optional<QFont> chooseFont(const QFont& initial) = 0;
    // The printer setup dialog: the printer (or a PDF file) and its paper; false when cancelled.
    virtual bool setupPrinter(QPrinter& printer) = 0;

    // The usual boxes, all with the application's title: a plain OK box with no icon,
    // a warning, an error, and a question with its buttons and default answer.
    void inform(const QString& text);
    void warn(const QString& text);
    void critical(const QString& text);
    Answer ask(const QString& text, Buttons buttons = Buttons::YesNo, Answer defaultAnswer = Answer::Yes,
               Icon icon = Icon::Question);
};

// User text (a name typed for 查找, ...) as a message quotes it: line breaks as blanks,
// at most 40 characters (the rest elided with "…", so the box keeps its size and its
// buttons on the screen), set apart by Unicode isolates (U+2068 … U+2069), so that a
// right-to-left mark in it cannot reverse the message around it.
QString quotedUserText(const QString& text);

// The title every message box carries unless it names another.
inline QString applicationTitle()
{
    return QStringLiteral("Tiranvel");
}
