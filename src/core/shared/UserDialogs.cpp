#include "UserDialogs.h"

void UserDialogs::inform(const QString& text)
{
    message({text, applicationTitle(), Icon::None, Buttons::Ok, Answer::Ok});
}

void UserDialogs::warn(const QString& text)
{
    message({text, applicationTitle(), Icon::Warning, Buttons::Ok, Answer::Ok});
}

void UserDialogs::critical(const QString& text)
{
    message({text, applicationTitle(), Icon::Critical, Buttons::Ok, Answer::Ok});
}

UserDialogs::Answer UserDialogs::ask(const QString& text, Buttons buttons, Answer defaultAnswer, Icon icon)
{
    return message({text, applicationTitle(), icon, buttons, defaultAnswer});
}
