#pragma once

#include "shared/Result.h"
#include "store/SqlDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

class DrawingSurface;

// The register book: a ruled landscape table of every stored examination, one row per
// row of `echosysset` in stored order, page after page with the title and the heading
// band repeated and each page's frame closed. Lengths are twips; every fixed length and
// font size is multiplied by the scale (the preview's scale, 1 on the printer).

// The cells of one row as stored; a null value draws an empty cell.
struct RegisterBookRow {
    QVariant visitDate; // a date, or the text stored in the column
    QVariant examNo;
    QVariant name;
    QVariant sex;
    QVariant birthDate;
    QVariant examPart;
    QVariant impression;
    QVariant fee;
    QVariant referrer;

    // The current row of a cursor on `echosysset`.
    static RegisterBookRow read(const TableCursor& rows);
};

struct RegisterBookOptions {
    float scale = 1;
    QString unitName; // the title is this followed by " B 超 登 记 簿"
    // The rows the book holds, as bookmarks in ascending order (a date range's rows);
    // none: every stored row.
    std::optional<QList<qint64>> onlyRows;
};

// What a row will draw, worked out before it is drawn so that a page break can come first.
struct RegisterBookRowLayout {
    QStringList visitDate;  // two lines; empty for a null date
    QStringList birthDate;  // the same
    QStringList examPart;   // wrapped lines
    QStringList impression; // wrapped lines
    std::optional<QString> name, sex, examNo, fee, referrer;
    double height = 0; // from the row's top to the foot of its lowest text

    // Lines of the tallest cell (at least one).
    int lineCount() const;
};

// Where a page of the book starts: a row of the table, and the first of its lines still
// to draw (0 unless the row began on an earlier page).
struct RegisterBookPageStart {
    TableCursor::Bookmark row = 0;
    int line = 0;
};

// The routines of one book: the heading band, the rows and the closing of each page's
// table, with the working values they share (exposed for tests and page decisions).
class RegisterBook final
{
public:
    explicit RegisterBook(RegisterBookOptions options);

    // Title and heading band at the top of the page on this surface; the rows are drawn
    // on it from now on. Measures the cell padding and sets the table's geometry.
    void drawBookHeading(DrawingSurface& surface);
    // The frame (two pixels) and the column lines (one pixel) from the table's top to its
    // bottom; the next page starts with rowBottom 0.
    void closeBookTable();
    // Raises rowBottom to the surface's current vertical position when that lies lower.
    void raiseRowBottom();

    // Whether the book holds this row, and whether a row it holds comes at or after it.
    bool holds(TableCursor::Bookmark row) const;
    bool holdsRowsFrom(TableCursor::Bookmark row) const;

    RegisterBookRowLayout layoutRow(const RegisterBookRow& row) const;
    // The row must go on a new page: the position has passed 3.5 cm (scaled) above the
    // sheet's foot, or the row would run off the sheet. A page always takes its first row.
    bool needsNewPage(const RegisterBookRowLayout& row) const;
    // Draws the row's lines from firstLine on, as many as the page holds (at least one):
    // only a row taller than a whole page is left unfinished. The single cells go with the
    // row's first line. Gives the line the row goes on with on the next page, or the
    // row's lineCount() when it is done.
    int drawRow(const RegisterBookRowLayout& row, int firstLine = 0);

    double cellPad() const { return m_cellPad; }
    double tableLeft() const { return m_tableLeft; }
    double tableRight() const { return m_tableRight; }
    double tableTop() const { return m_tableTop; }
    double tableBottom() const { return m_tableBottom; }
    // Right edge of column 1..8 (column 9 ends at tableRight).
    float columnEdge(int column) const { return m_columnEdge.at(column - 1); }
    double textColumnWidth() const { return m_textColumnWidth; }
    double rowTop() const { return m_rowTop; }
    double rowBottom() const { return m_rowBottom; }

private:
    double scaled(double twips) const { return twips * m_options.scale; }
    void useBodyFont(bool bold) const;
    // Left edge of column 1..9.
    double columnLeft(int column) const;
    double cellLeft(int column) const { return columnLeft(column) + m_cellPad / 2; }
    // Lines from the row's top down, each 50 twips (scaled) below the foot of the one above.
    void drawLines(double left, const QStringList& lines) const;
    // How many lines of a row fit between the row's top and the sheet's foot.
    int linesThatFit() const;
    void drawCentred(int column, const std::optional<QString>& text) const;
    void drawHeadingBand();
    QStringList wrapped(const QVariant& text) const;

    RegisterBookOptions m_options;
    DrawingSurface* m_surface = nullptr;
    double m_cellPad = 0;
    double m_tableLeft = 0;
    double m_tableRight = 0;
    double m_tableTop = 0;
    double m_tableBottom = 0;
    std::array<float, 8> m_columnEdge{};
    double m_textColumnWidth = 0;
    double m_rowTop = 0;
    double m_rowBottom = 0;
    int m_rowsOnPage = 0;
};

// Where the pages of a book go, and how the window is kept answering meanwhile.
class RegisterBookPages
{
public:
    virtual ~RegisterBookPages() = default;
    // The surface of the page being drawn.
    virtual DrawingSurface& currentPage() = 0;
    // A page break: the printer starts a new sheet, a preview adds a page below the last one.
    virtual void startNewPage(RegisterBookPageStart start) = 0;
    // After every row drawn: lets pending window events run; false stops the book there.
    virtual bool keepGoing(qint64 rowsDrawn, int pages) = 0;
};

struct RegisterBookSummary {
    int pages = 1;
    qint64 rows = 0;
    bool stopped = false;
};

// The whole book from the cursor's first row. A failing read ends it with the page's
// frame closed and the engine's reason.
Result<RegisterBookSummary> printRegisterBook(TableCursor& rows, RegisterBookPages& pages,
                                              const RegisterBookOptions& options);

// One page of the book alone, as printRegisterBook draws it: from the start (its row
// being the first at or after that bookmark) up to the next page's start (row 0: no
// limit), as far as the page takes it. Gives the number of rows that end on the page.
Result<qint64> drawRegisterBookPage(DrawingSurface& surface, TableCursor& rows, RegisterBookPageStart start,
                                    RegisterBookPageStart nextPage, const RegisterBookOptions& options);
