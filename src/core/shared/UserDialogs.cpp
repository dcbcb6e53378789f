#include "UserDialogs.h"

void UserDialogs::inform(const QString& text)
{
    message({text, applicationTitle(), Icon::None, Buttons::Ok, Answer::Ok});
}
