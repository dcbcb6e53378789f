/*
 * Records each draw call as an Item stamped with its kind and the current sheet number, in place
 * of drawing it. newPage advances that sheet number, so tests can tell which sheet each item
 * landed on. The query helpers filter the recorded list in drawing order.
 */
#include "render/RecordingSurface.h"

#include "render/PictureLoader.h"

RecordingSurface::RecordingSurface(double width, double height, bool newSheetWhenFull)
    : m_width(width), m_height(height), m_printableHeight(height), m_newSheetWhenFull(newSheetWhenFull)
{
}

void RecordingSurface::newPage()
{
    // sheets starts at 1, so after two page breaks later items carry sheet 3.
    ++sheets;
    setCurrentX(0);
    setCurrentY(0);
}

RecordingSurface::Item RecordingSurface::started(Kind kind) const
{
    Item item;
    item.kind = kind;
    item.sheet = sheets;
    return item;
}

void RecordingSurface::drawText(double x, double y, const QString& text, const QFont& font)
{
    Item item = started(Kind::Text);
    item.text = text;
    item.x = x;
    item.y = y;
    // The name comes from the surface's current font name, not from the QFont passed in; size and
    // boldness do come from the QFont.
    item.fontName = fontName();
    item.fontSize = font.pointSizeF();
    item.bold = font.bold();
    items.append(item);
}

void RecordingSurface::drawLine(double x1, double y1, double x2, double y2, int widthPixels)
{
    Item item = started(Kind::Line);
    item.x = x1;
    item.y = y1;
    item.x2 = x2;
    item.y2 = y2;
    item.lineWidth = widthPixels;
    items.append(item);
}

bool RecordingSurface::drawPicture(const QString& path, const QRectF& target)
{
    // Decoded like on a real surface (small, it is only a check), so an unreadable
    // file fails the same way.
    if (loadPicture(path, QSize(8, 8)).isNull())
        return false;
    // Only a picture that decoded is recorded; a failed one leaves items unchanged.
    Item item = started(Kind::Picture);
    item.text = path;
    item.x = target.x();
    item.y = target.y();
    item.width = target.width();
    item.height = target.height();
    items.append(item);
    return true;
}

QList<RecordingSurface::Item> RecordingSurface::ofKind(Kind kind) const
{
    QList<Item> found;
    for (const Item& item : items)
        if (item.kind == kind)
            found.append(item);
    return found;
}

QList<RecordingSurface::Item> RecordingSurface::texts() const
{
    return ofKind(Kind::Text);
}

QList<RecordingSurface::Item> RecordingSurface::pictures() const
{
    return ofKind(Kind::Picture);
}

// The pointer points into items and stays valid only while items is not modified.
const RecordingSurface::Item* RecordingSurface::findText(const QString& text) const
{
    for (const Item& item : items)
        if (item.kind == Kind::Text && item.text == text)
            return &item;
    return nullptr;
}

const RecordingSurface::Item* RecordingSurface::findTextStarting(const QString& start) const
{
    for (const Item& item : items)
        if (item.kind == Kind::Text && item.text.startsWith(start))
            return &item;
    return nullptr;
}
