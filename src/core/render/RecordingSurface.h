#pragma once

#include "render/DrawingSurface.h"

#include <QList>

// Remembers what was drawn, for tests to read: every printed text with its position
// and font, every line and every picture. Measures like the real surfaces. With
// newSheetWhenFull it starts a new sheet like the printer when a line does not fit.
class RecordingSurface final : public DrawingSurface
{
public:
    enum class Kind { Text, Line, Picture };
    struct Item {
        Kind kind = Kind::Text;
        int sheet = 1;
        QString text; // the printed text, or the picture's path
        double x = 0;
        double y = 0;
        double x2 = 0; // line end
        double y2 = 0;
        double width = 0; // picture size
        double height = 0;
        QString fontName;
        double fontSize = 0;
        bool bold = false;
        int lineWidth = 0;
    };

    RecordingSurface(double width, double height, bool newSheetWhenFull = false);

    double width() const override { return m_width; }
    double height() const override { return m_height; }
    double printableHeight() const override { return m_printableHeight; }
    // A printer whose printable area is shorter than its sheet.
    void setPrintableHeight(double height) { m_printableHeight = height; }
    void newPage() override;
    void endDoc() override { ++endDocs; }

    QList<Item> items;
    int sheets = 1;
    int endDocs = 0;

    QList<Item> texts() const;
    QList<Item> pictures() const;
    // The first printed text equal to the given one (or starting with it); a null
    // pointer when there is none.
    const Item* findText(const QString& text) const;
    const Item* findTextStarting(const QString& start) const;

protected:
    bool startsNewSheetWhenFull() const override { return m_newSheetWhenFull; }
    void drawText(double x, double y, const QString& text, const QFont& font) override;
    void drawLine(double x1, double y1, double x2, double y2, int widthPixels) override;
    bool drawPicture(const QString& path, const QRectF& target) override;

private:
    Item started(Kind kind) const;
    QList<Item> ofKind(Kind kind) const;

    double m_width;
    double m_height;
    double m_printableHeight;
    bool m_newSheetWhenFull;
};
