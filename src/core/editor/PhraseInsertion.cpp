/*
 * Builds the report texts as the doctor picks parts and phrases: the examined-part list joined by
 * "、", part headings in the findings, where a phrase goes under its part's heading, the phrases a
 * part's rows offer, and numbered impression items. Each function takes the current text and
 * returns the new one without keeping state, so the caller stores the result back.
 */
#include "editor/PhraseInsertion.h"

#include "store/PhraseList.h"

#include <algorithm>

namespace PhraseInsertion
{

QString addExamPart(const QString& examPart, const QString& part)
{
    if (examPart.isEmpty())
        return part;
    // A substring test: a part whose name already appears anywhere in the text, even inside a
    // longer name, is not appended again.
    if (examPart.contains(part, Qt::CaseSensitive))
        return examPart;
    return examPart + QStringLiteral("、") + part;
}

QString addFindingsHeading(const QString& findings, const QString& part)
{
    const QString heading = part + QStringLiteral("：");
    if (findings.isEmpty())
        return heading;
    // The part's name anywhere in the findings, not only as a heading, keeps a second heading from
    // being added.
    if (findings.contains(part, Qt::CaseSensitive))
        return findings;
    return findings + QLatin1Char('\n') + heading;
}

qsizetype phrasePosition(const QString& findings, const QString& part, const QStringList& parts)
{
    const auto beginsHeading = [&findings](qsizetype lineStart, const QString& name) {
        // mid stops at the text's end, so a shorter remainder never matches; an empty name never
        // counts as a heading.
        return !name.isEmpty() && findings.mid(lineStart, name.size() + 1) == name + QStringLiteral("：");
    };
    qsizetype lineStart = 0;
    // Walks line starts until one begins with "part："; "<=" also tests the empty line after a
    // trailing line feed. Example: "肝：\n胆：x" with part "胆": start 0 fails, the feed at 2 gives
    // start 3, which matches.
    while (lineStart <= findings.size() && !beginsHeading(lineStart, part)) {
        const qsizetype lineEnd = findings.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            return findings.size();
        lineStart = lineEnd + 1;
    }
    // The paragraph runs on until a line begins with another part's heading.
    for (qsizetype lineEnd = findings.indexOf(QLatin1Char('\n'), lineStart); lineEnd >= 0;
         lineEnd = findings.indexOf(QLatin1Char('\n'), lineEnd + 1)) {
        // Example: "肝：a\n胆：b", part "肝", parts {肝, 胆}: the feed at 3 gives next 4, which begins
        // "胆：", so 3 is returned, just before the feed.
        const qsizetype next = lineEnd + 1;
        if (std::any_of(parts.cbegin(), parts.cend(),
                        [&](const QString& other) { return other != part && beginsHeading(next, other); }))
            return lineEnd;
    }
    return findings.size();
}

PartPhrases phrasesForPart(const QList<PartRow>& rows, const QString& part, PhraseKind kind)
{
    PartPhrases phrases;
    for (const PartRow& row : rows) {
        // Rows with a null name are skipped; the others must match the part exactly.
        if (row.name.isNull() || row.nameText() != part)
            continue;
        const QString findings = row.phraseValue(kind).toString();
        if (!findings.isEmpty())
            phrases.findings += parsePhrases(findings);
        // The impression column is read whatever `kind` is.
        const QString impression = row.phraseValue(PhraseKind::Impression).toString();
        if (!impression.isEmpty())
            phrases.impression += parsePhrases(impression);
    }
    return phrases;
}

QString addImpressionItem(const QString& impression, const QString& phrase)
{
    const auto item = [&phrase](int number) {
        return QLatin1Char(' ') + QString::number(number) + QLatin1Char('.') + phrase + QStringLiteral("。") +
               QLatin1Char('\n');
    };
    if (impression.isEmpty())
        return item(1);
    // Example: " 1.a。\n" contains " 1" but not " 2", so " 2.phrase。\n" is appended. The test is a
    // substring one, so " 12" in the text also marks 1 as taken.
    for (int number = 1; number <= impression.size(); ++number) {
        if (!impression.contains(QLatin1Char(' ') + QString::number(number)))
            return impression + item(number);
    }
    return impression;
}

} // namespace PhraseInsertion
