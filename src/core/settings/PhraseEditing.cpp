/*
 * Applies the phrase editor's delete and add-or-replace to a plain QStringList, and measures how
 * far the list must scroll sideways.
 */
#include "settings/PhraseEditing.h"

#include <QFontMetrics>

namespace PhraseEditing
{

void removeSelected(QStringList& entries, int selected)
{
    if (selected >= 0 && selected < entries.size())
        entries.removeAt(selected);
}

void addOrReplace(QStringList& entries, int selected, int editIndex, const QString& text)
{
    if (editIndex < 0) {
        entries.append(text);
        return;
    }
    removeSelected(entries, selected);
    // Clamping keeps the insert in range. With a,b,c, selected 2 and editIndex 2, the removal
    // leaves two entries and the text goes to index 2, the end.
    entries.insert(std::min<qsizetype>(editIndex, entries.size()), text);
}

int scrollExtent(const QStringList& entries, const QFontMetrics& metrics, int listWidth)
{
    int extent = 0;
    for (const QString& entry : entries) {
        const int width = metrics.horizontalAdvance(entry);
        // With listWidth 200 the limit is 190. An entry exactly 190 px wide does not count; one
        // 200 px wide gives 210.
        if (width > 0.95 * listWidth)
            extent = int(1.05 * width);
    }
    return extent;
}

} // namespace PhraseEditing
