#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

// What the report and register-book renderers draw on: the printer (or a PDF file), a
// preview page, or a recording for tests. Positions and sizes are twips (1440 to the
// inch), y grows downwards. Text is measured the same way on every surface (see
// FontMeasure), so a layout computed for the preview is the layout printed.
class DrawingSurface
{
public:
    DrawingSurface();
    virtual ~DrawingSurface() = default;
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    // Size of the surface in twips: the sheet in its current orientation, or the page.
    virtual double width() const = 0;
    virtual double height() const = 0;
    // How far down from the origin a line may reach: a printer cannot draw in the
    // unprintable edge of its sheet, so its printable area is shorter than the sheet.
    virtual double printableHeight() const { return height(); }

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    void setCurrentX(double x) { m_x = x; }
    void setCurrentY(double y) { m_y = y; }

    QString fontName() const { return m_fontName; }
    double fontSize() const { return m_fontSize; }
    bool fontBold() const { return m_fontBold; }
    void setFontName(const QString& name) { m_fontName = name; }
    // Points; fractional sizes are kept (a title size times the preview scale).
    void setFontSize(double points) { m_fontSize = points; }
    void setFontBold(bool bold) { m_fontBold = bold; }

    // Line width in device pixels.
    int drawWidth() const { return m_drawWidth; }
    void setDrawWidth(int pixels) { m_drawWidth = pixels < 1 ? 1 : pixels; }

    // Extent of a text in the current font, in twips. The height is that of one line,
    // also for an empty text.
    double textWidth(const QString& text) const;
    double textHeight(const QString& text) const;

    // Draws the text with its top-left corner at the current position; then x is 0 and
    // y is the bottom of the line.
    void print(const QString& text);
    // A straight black line drawWidth pixels wide; the position becomes (x2, y2).
    void line(double x1, double y1, double x2, double y2);
    // The picture of an image file (BMP, JPEG) stretched to w x h; the position stays.
    // False when the file names no readable picture: nothing is drawn then.
    bool paintPicture(const QString& path, double x, double y, double w, double h);

    // Printer only: the next sheet, position back to the top-left.
    virtual void newPage() {}
    // Printer only: ends the document and hands it to the printer.
    virtual void endDoc() {}

    // The font of later text as a QFont sized in points (for measuring at any resolution).
    QFont currentFont() const;

protected:
    // The printer: a printed line that does not fit into the printable height below the
    // current position goes to the top of a new sheet (newPage), keeping its x.
    virtual bool startsNewSheetWhenFull() const { return false; }
    virtual void drawText(double x, double y, const QString& text, const QFont& font) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, int widthPixels) = 0;
    virtual bool drawPicture(const QString& path, const QRectF& target) = 0;

    // Back to a fresh page's font and position.
    void resetState();

private:
    double m_x = 0;
    double m_y = 0;
    QString m_fontName;
    double m_fontSize = 9;
    bool m_fontBold = false;
    int m_drawWidth = 1;
};
