#pragma once

#include <QStringList>

class QFontMetrics;

// The list rules of the phrase dictionary editor, on the list's entries.
namespace PhraseEditing
{

// "删除(&D)": removes the selected entry; nothing when none is selected.
void removeSelected(QStringList& entries, int selected);

// "添加(&A)": with no phrase being edited (editIndex < 0) the text is appended.
// Otherwise the selected entry is removed first (as "删除(&D)" does), then the text is
// inserted at editIndex, or appended when the list has become shorter than that.
void addOrReplace(QStringList& entries, int selected, int editIndex, const QString& text);

// The horizontal scroll extent, in pixels, that lets the widest-overflowing entries be
// scrolled into view: 1.05 x the width of the last entry wider than 0.95 x the list's
// width; 0 when no entry is that wide.
int scrollExtent(const QStringList& entries, const QFontMetrics& metrics, int listWidth);

} // namespace PhraseEditing
