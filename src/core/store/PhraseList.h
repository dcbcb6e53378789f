#pragma once

#include <QString>
#include <QStringList>

// A phrase list is stored as one text: every phrase followed by "◣", in list order.
inline constexpr QChar PhraseSeparator = QChar(0x25E3);

// The report editor's reading: only phrases closed by "◣" count (an empty one too);
// text after the last separator, such as the lone blank of an empty list, is dropped.
QStringList parsePhrases(const QString& stored);

// The dictionary editor's reading: as parsePhrases, and a non-empty text after the last
// separator becomes one more phrase (so a stored " " lists one blank entry).
QStringList loadPhraseList(const QString& stored);

// The text the dictionary editor stores: each phrase followed by "◣"; an empty list is " ".
QString encodePhraseList(const QStringList& phrases);
