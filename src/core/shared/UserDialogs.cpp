/*
 * The message helpers each build a Message carrying the application title and hand it to the
 * virtual message(). quotedUserText() copies user text character by character, turning line breaks
 * into blanks, stopping after 40 characters and wrapping the result in isolates.
 */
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

QString quotedUserText(const QString& text)
{
    constexpr int kMostCharacters = 40;
    QString shown;
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Checked before a character is copied, so a text of exactly 40 characters passes whole;
        // one of 45 gives its first 40 and "…".
        if (characters == kMostCharacters) {
            shown += QChar(0x2026);
            break;
        }
        const QChar c = text.at(i);
        // A character outside the Basic Multilingual Plane is one, in its two halves.
        shown += c == u'\r' || c == u'\n' ? QChar(u' ') : c;
        // A high surrogate with no low one after it is copied alone and still counts as one
        // character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            shown += text.at(++i);
        ++characters;
    }
    return QChar(0x2068) + shown + QChar(0x2069);
}
