#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Where the report and the register book end a line of Chinese text. A line never
// starts with closing punctuation, never ends with opening punctuation, and a number
// keeps its unit ("1.2cm", "2.1×1.8cm" stay whole); a character outside the Basic
// Multilingual Plane is never split.
namespace LineBreaking
{

// Whether a line may end between these two characters.
bool mayBreakBetween(QStringView before, QStringView after);

struct LineLimits {
    // Whether a line (with the character just added) still fits; index counts the text's
    // lines from 0.
    std::function<bool(const QString& line, int index)> fits;
    // Whether closing punctuation that no longer fits may still stay at the end of the
    // line (it hangs into the margin while it keeps clear of the rule beyond).
    std::function<bool(const QString& line, int index)> keepsClosingMark;
};

// The text (without line breaks) as lines. A character that does not fit starts the next
// line, together with what may not be parted from it (the character before a closing
// mark, a number before its unit); only a run that fills a whole line alone is cut.
QStringList breakLines(const QString& text, const LineLimits& limits);

} // namespace LineBreaking
