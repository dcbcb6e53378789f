#pragma once

#include "store/PhraseDictionary.h"

#include <QList>
#include <QString>
#include <QStringList>

// How picking in the editor builds the report texts: the examined part, the findings
// headings, the phrase pickers and the numbered impression items.
namespace PhraseInsertion
{

// The examined-part text after choosing `part`: the part alone when the text is empty,
// else "、" and the part appended unless the text already contains it.
QString addExamPart(const QString& examPart, const QString& part);

// The findings text after choosing `part`: "part：" when empty, else a line feed and
// "part：" appended unless the text already contains the part.
QString addFindingsHeading(const QString& findings, const QString& part);

// Where a phrase for `part` goes in the findings: the end of that part's paragraph (its
// heading "part：" and the lines after it up to the next line that begins with the heading
// of one of `parts`), so choosing a part again after another one never puts its phrase
// under the other part; the end of the text when no line begins with its heading.
qsizetype phrasePosition(const QString& findings, const QString& part, const QStringList& parts);

struct PartPhrases {
    QStringList findings;   // for the `typicality` picker
    QStringList impression; // for the `impression` picker
};

// The phrases every row named exactly `part` offers, rows in table order: the findings
// column of `kind` (basic, normal or abnormal) and the impression column.
PartPhrases phrasesForPart(const QList<PartRow>& rows, const QString& part, PhraseKind kind);

// The impression text with `phrase` appended as the next item " n.phrase。\n", n the
// smallest number whose " n" the text does not contain yet (1 for an empty text).
// Unchanged when every number up to the text's length is taken.
QString addImpressionItem(const QString& impression, const QString& phrase);

// The sign typed between the figures of a measurement.
inline QString multiplicationSign()
{
    return QStringLiteral("\u00D7");
}

} // namespace PhraseInsertion
