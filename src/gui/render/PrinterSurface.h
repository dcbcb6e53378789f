#pragma once

#include "render/PainterSurface.h"

#include <QPainter>

class QPrinter;

// The printer, or a PDF file when the QPrinter is set to PdfFormat. Width and Height are
// the sheet's; the origin is the top-left corner of the printable area (of the sheet
// for a PDF). A document begins with the first drawing after the previous endDoc; a
// printed line that does not fit below the current position goes to a new sheet.
class PrinterSurface final : public PainterSurface
{
public:
    explicit PrinterSurface(QPrinter& printer);
    ~PrinterSurface() override;

    // The sheet of a printer in its current orientation, in twips.
    static QSizeF sheetSize(const QPrinter& printer);

    double width() const override;
    double height() const override;
    // The printable area's height (the sheet's for a PDF).
    double printableHeight() const override;

    void newPage() override;
    void endDoc() override;

    // The document could not be started (printer gone, file not writable): nothing of
    // it reached the printer. One surface serves one print command, so this is its verdict.
    bool failed() const { return m_failed; }
    // Sheets started in the current or last document.
    int sheetCount() const { return m_sheets; }

protected:
    bool startsNewSheetWhenFull() const override { return true; }
    void paint(const std::function<void(QPainter&)>& draw) override;
    QSize pictureDecodeSize(const QSizeF& twips) const override;

private:
    bool ensureStarted();

    QPrinter& m_printer;
    QPainter m_painter;
    bool m_failed = false;
    int m_sheets = 0;
};
