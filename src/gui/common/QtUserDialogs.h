#pragma once

#include "shared/UserDialogs.h"

class QWidget;

// The real dialogs: Qt message boxes and file, font and printer dialogs, parented to
// the active window so they stay in front of it.
class QtUserDialogs final : public UserDialogs
{
public:
    Answer message(const Message& message) override;
    std::optional<QString> inputText(const TextRequest& request) override;
    QString openFileName(const FileRequest& request) override;
    QString saveFileName(const FileRequest& request) override;
    QString existingFolder(const FileRequest& request) override;
    std::optional<QFont> chooseFont(const QFont& initial) override;
    bool setupPrinter(QPrinter& printer) override;
};
