#pragma once

#include "shared/UserDialogs.h"

#include <QList>
#include <QQueue>

// Records every dialog the program asks for and answers from a script. A message
// without a scripted answer gets its default button; an input box or a file dialog
// without one is cancelled. No test ever blocks on a modal dialog.
class ScriptedDialogs final : public UserDialogs
{
public:
    Answer message(const Message& message) override;
    std::optional<QString> inputText(const TextRequest& request) override;
    QString openFileName(const FileRequest& request) override;
    QString saveFileName(const FileRequest& request) override;
    // Takes its answer from fileNames too.
    QString existingFolder(const FileRequest& request) override;
    std::optional<QFont> chooseFont(const QFont& initial) override;
    bool setupPrinter(QPrinter& printer) override;

    QQueue<Answer> answers;
    QQueue<std::optional<QString>> inputs; // nothing: the box is cancelled
    QQueue<QString> fileNames;
    QQueue<std::optional<QFont>> fonts;
    bool printerSetupAccepted = false;

    QList<Message> messages;
    QList<TextRequest> inputRequests;
    QList<FileRequest> fileRequests;
    int printerSetups = 0;

    QStringList messageTexts() const;
};
