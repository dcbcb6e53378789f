#pragma once

#include "render/PainterSurface.h"

#include <QImage>
#include <QList>
#include <functional>

// A preview page: a white picture of the page at the screen's resolution that keeps
// everything drawn on it. What lies beyond its edges is not kept. When it continues on
// new sheets (the report preview), a printed line that does not fit starts a further
// sheet of the same size, as on the printer, and drawing goes on there.
class ImageSurface final : public PainterSurface
{
public:
    // Size in twips; dotsPerInch turns twips into pixels (the screen's logical DPI).
    ImageSurface(double widthTwips, double heightTwips, double dotsPerInch);

    // The size in pixels of a sheet of this many twips.
    static QSize sheetPixels(double widthTwips, double heightTwips, double dotsPerInch);

    double width() const override { return m_width; }
    double height() const override { return m_height; }
    // Next sheet, position back to the top-left.
    void newPage() override;

    void setContinuesOnNewSheets(bool continues) { m_continues = continues; }
    int sheetCount() const { return static_cast<int>(m_sheets.size()); }
    // Sheet 0 is the page itself.
    const QImage& image(int sheet = 0) const { return m_sheets.at(sheet); }

    // Told the sheet after every drawing on it, so its window can repaint.
    void setChangedHandler(std::function<void(int sheet)> changed) { m_changed = std::move(changed); }
    // Told each sheet added after the first.
    void setSheetAddedHandler(std::function<void(int sheet)> added) { m_added = std::move(added); }

protected:
    bool startsNewSheetWhenFull() const override { return m_continues; }
    void paint(const std::function<void(QPainter&)>& draw) override;
    QSize pictureDecodeSize(const QSizeF& twips) const override;

private:
    QImage blankSheet() const;

    double m_width;
    double m_height;
    double m_dpi;
    bool m_continues = false;
    QList<QImage> m_sheets;
    std::function<void(int)> m_changed;
    std::function<void(int)> m_added;
};
