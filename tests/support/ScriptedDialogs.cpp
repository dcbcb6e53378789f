/*
 * Answers the program's dialogs from the public queues, falling back to a default when a queue is
 * empty; message, input and file requests are logged first, printer setups are only counted, and
 * font choices are not recorded. Save and folder requests go through openFileName, so they also
 * draw from fileNames and land in fileRequests.
 */
#include "ScriptedDialogs.h"

UserDialogs::Answer ScriptedDialogs::message(const Message& message)
{
    messages.append(message);
    // An unscripted message takes the message's own default answer, not a cancel.
    return answers.isEmpty() ? message.defaultAnswer : answers.dequeue();
}

std::optional<QString> ScriptedDialogs::inputText(const TextRequest& request)
{
    inputRequests.append(request);
    return inputs.isEmpty() ? std::nullopt : inputs.dequeue();
}

QString ScriptedDialogs::openFileName(const FileRequest& request)
{
    fileRequests.append(request);
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedDialogs::saveFileName(const FileRequest& request)
{
    return openFileName(request);
}

QString ScriptedDialogs::existingFolder(const FileRequest& request)
{
    return openFileName(request);
}

std::optional<QFont> ScriptedDialogs::chooseFont(const QFont&)
{
    return fonts.isEmpty() ? std::nullopt : fonts.dequeue();
}

bool ScriptedDialogs::setupPrinter(QPrinter&)
{
    ++printerSetups;
    return printerSetupAccepted;
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Message& m : messages)
        texts.append(m.text);
    return texts;
}
