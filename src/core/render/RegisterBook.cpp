#include "render/RegisterBook.h"

#include "render/DrawingSurface.h"
#include "render/LineBreaking.h"
#include "shared/TextRules.h"
#include "store/ExamDatabase.h"

#include <algorithm>
#include <functional>

namespace
{
// A date cell: the short date form split after its fifth character, as two lines.
QStringList dateLines(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QString text =
        value.typeId() == QMetaType::QDate ? TextRules::shortDateText(value.toDate()) : value.toString();
    return {text.left(5), text.mid(5, 6)};
}

std::optional<QString> cellText(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString().trimmed();
}

// A fee as its shortest decimal text in single precision (seven significant digits),
// without a zero before the point of a value below 1 (".5").
QString feeText(float fee)
{
    if (fee == 0)
        return QStringLiteral("0");
    QString text = QString::number(double(fee), 'g', 7).toUpper();
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}

double linesHeight(qsizetype lines, double lineHeight, double gap)
{
    return lines > 0 ? double(lines) * lineHeight + double(lines - 1) * gap : 0;
}
} // namespace

RegisterBookRow RegisterBookRow::read(const TableCursor& rows)
{
    using namespace ExamColumns;
    return {rows.value(ExamDate),   rows.value(ExamNo),    rows.value(Name),
            rows.value(Sex),        rows.value(BirthDate), rows.value(Part),
            rows.value(Impression), rows.value(Fee),       rows.value(Referrer)};
}

RegisterBook::RegisterBook(RegisterBookOptions options) : m_options(std::move(options)) {}

void RegisterBook::useBodyFont(bool bold) const
{
    m_surface->setFontSize(12 * m_options.scale);
    m_surface->setFontBold(bold);
}

double RegisterBook::columnLeft(int column) const
{
    return column == 1 ? m_tableLeft : double(m_columnEdge.at(column - 2));
}

void RegisterBook::drawBookHeading(DrawingSurface& surface)
{
    m_surface = &surface;
    m_rowsOnPage = 0;
    useBodyFont(false);
    m_cellPad = 2 * surface.textWidth(QStringLiteral("2"));

    surface.setFontBold(true);
    surface.setFontSize(24 * m_options.scale);
    const QString title = m_options.unitName + QStringLiteral(" B 超 登 记 簿");
    surface.setCurrentX(surface.width() / 2 - surface.textWidth(title) / 2);
    surface.setCurrentY(scaled(1134));
    surface.print(title);

    m_tableTop = surface.currentY() + scaled(283.5);
    m_tableLeft = scaled(1134);
    m_tableRight = surface.width() - scaled(1134);
    surface.setDrawWidth(2);
    surface.line(m_tableLeft, m_tableTop, m_tableRight, m_tableTop);

    useBodyFont(false);
    const auto width = [&surface](const QString& text) { return surface.textWidth(text); };
    const QString day = QStringLiteral("12月12日");
    auto& edge = m_columnEdge;
    edge[0] = float(m_tableLeft + width(day) + m_cellPad);
    edge[1] = float(edge[0] + width(QStringLiteral("123456789")) + m_cellPad);
    edge[2] = float(edge[1] + width(QStringLiteral("甲乙丙丁")) + m_cellPad);
    edge[3] = float(edge[2] + width(QStringLiteral("男")) + m_cellPad);
    edge[4] = float(edge[3] + width(day) + m_cellPad);
    // Column 9 comes out about as wide as four ideographs and the padding.
    m_textColumnWidth =
        (m_tableRight - 2 * m_cellPad - width(QStringLiteral("1000.00甲乙丙丁")) - edge[4]) / 2;
    edge[5] = float(edge[4] + m_textColumnWidth);
    edge[6] = float(edge[5] + m_textColumnWidth);
    edge[7] = float(edge[6] + width(QStringLiteral("1000.00")) + m_cellPad);

    drawHeadingBand();
    useBodyFont(false);
    surface.setDrawWidth(1);
    // A table without rows closes right under its heading band.
    m_tableBottom = surface.currentY() + scaled(50);
}

void RegisterBook::drawHeadingBand()
{
    DrawingSurface& surface = *m_surface;
    useBodyFont(true);
    const double gap = scaled(50);
    const double twoLineTop = m_tableTop + gap;
    // One-line headings sit on the middle of the two-line band.
    const double oneLineTop = m_tableTop + (scaled(150) + surface.textHeight(QStringLiteral("检"))) / 2;
    const double dateIndent = surface.textWidth(QStringLiteral("12")) / 2;
    const double doctorIndent = surface.textWidth(QStringLiteral("请")) / 2;
    const auto centredInTextColumn = [&](int column, const QString& heading) {
        return columnLeft(column) + (m_textColumnWidth - surface.textWidth(heading)) / 2;
    };

    struct Heading {
        QString first;
        QString second; // empty: a one-line heading
        double left;
    };
    const QString date = QStringLiteral("日 期");
    const QString part = QStringLiteral("检 查 项 目");
    const QString impression = QStringLiteral("检 查 结 果");
    const Heading headings[] = {
        {QStringLiteral("就 诊"), date, cellLeft(1) + dateIndent},
        {QStringLiteral("超 声 号"), {}, cellLeft(2)},
        {QStringLiteral(" 姓\u3000名"), {}, cellLeft(3)},
        {QStringLiteral("性"), QStringLiteral("别"), cellLeft(4)},
        {QStringLiteral("出 生"), date, cellLeft(5) + dateIndent},
        {part, {}, centredInTextColumn(6, part)},
        {impression, {}, centredInTextColumn(7, impression)},
        {QStringLiteral("金\u3000额"), {}, cellLeft(8)},
        {QStringLiteral("申\u3000请"), QStringLiteral("医\u3000师"), cellLeft(9) + doctorIndent},
    };
    for (const Heading& heading : headings) {
        surface.setCurrentX(heading.left);
        surface.setCurrentY(heading.second.isEmpty() ? oneLineTop : twoLineTop);
        surface.print(heading.first);
        if (heading.second.isEmpty())
            continue;
        surface.setCurrentX(heading.left);
        surface.setCurrentY(surface.currentY() + gap);
        surface.print(heading.second);
    }
}

void RegisterBook::closeBookTable()
{
    DrawingSurface& surface = *m_surface;
    surface.setDrawWidth(2);
    surface.line(m_tableLeft, m_tableTop, m_tableLeft, m_tableBottom);
    surface.line(m_tableRight, m_tableTop, m_tableRight, m_tableBottom);
    surface.line(m_tableLeft, m_tableBottom, m_tableRight, m_tableBottom);
    surface.setDrawWidth(1);
    for (const float edge : m_columnEdge)
        surface.line(edge, m_tableTop, edge, m_tableBottom);
    m_rowBottom = 0;
}

void RegisterBook::raiseRowBottom()
{
    m_rowBottom = std::max(m_rowBottom, m_surface->currentY());
}

QStringList RegisterBook::wrapped(const QVariant& value) const
{
    if (value.isNull())
        return {};
    // Line breaks are dropped (the carriage return of one too, which would otherwise
    // draw as a box): the column's width alone decides where a line ends.
    QString text = value.toString();
    text.remove(u'\n');
    text.remove(u'\r');
    // A line starts half the padding into the column and keeps as much clear of the rule
    // on its right, so it never runs into the next column. Closing punctuation may use
    // that padding, as long as it stays clear of the rule itself.
    const double room = m_textColumnWidth - m_cellPad;
    const double toTheRule = m_textColumnWidth - m_cellPad / 2;
    const DrawingSurface& surface = *m_surface;
    return LineBreaking::breakLines(
        text, {[&](const QString& line, int) { return surface.textWidth(line) <= room; },
               [&](const QString& line, int) { return surface.textWidth(line) < toTheRule; }});
}

bool RegisterBook::holds(TableCursor::Bookmark row) const
{
    return !m_options.onlyRows ||
           std::binary_search(m_options.onlyRows->cbegin(), m_options.onlyRows->cend(), row);
}

bool RegisterBook::holdsRowsFrom(TableCursor::Bookmark row) const
{
    return !m_options.onlyRows || (!m_options.onlyRows->isEmpty() && m_options.onlyRows->last() >= row);
}

RegisterBookRowLayout RegisterBook::layoutRow(const RegisterBookRow& row) const
{
    RegisterBookRowLayout layout;
    layout.visitDate = dateLines(row.visitDate);
    layout.birthDate = dateLines(row.birthDate);
    layout.examPart = wrapped(row.examPart);
    layout.impression = wrapped(row.impression);
    layout.name = cellText(row.name);
    layout.sex = cellText(row.sex);
    layout.examNo = cellText(row.examNo);
    if (!row.fee.isNull())
        layout.fee = feeText(row.fee.toFloat());
    layout.referrer = cellText(row.referrer);

    const double lineHeight = m_surface->textHeight(QString());
    const double gap = scaled(50);
    layout.height = lineHeight;
    for (const QStringList* lines :
         {&layout.visitDate, &layout.birthDate, &layout.examPart, &layout.impression})
        layout.height = std::max(layout.height, linesHeight(lines->size(), lineHeight, gap));
    return layout;
}

int RegisterBookRowLayout::lineCount() const
{
    qsizetype lines = 1;
    for (const QStringList* cell : {&visitDate, &birthDate, &examPart, &impression})
        lines = std::max(lines, cell->size());
    return int(lines);
}

bool RegisterBook::needsNewPage(const RegisterBookRowLayout& row) const
{
    if (m_rowsOnPage == 0)
        return false;
    const DrawingSurface& surface = *m_surface;
    if (surface.currentY() > surface.height() - scaled(1984.5))
        return true;
    // A row that starts above that line but is tall enough to pass the sheet's foot
    // would be cut off: it goes on the next page whole.
    const double top = std::max(m_rowBottom, surface.currentY()) + scaled(50);
    return top + row.height + scaled(50) > surface.height();
}

void RegisterBook::drawLines(double left, const QStringList& lines) const
{
    DrawingSurface& surface = *m_surface;
    double top = m_rowTop;
    for (const QString& line : lines) {
        surface.setCurrentX(left);
        surface.setCurrentY(top);
        surface.print(line);
        top = surface.currentY() + scaled(50);
    }
}

int RegisterBook::linesThatFit() const
{
    // Line n's foot and the gap below it (the table's foot) stay on the sheet.
    const double pitch = m_surface->textHeight(QString()) + scaled(50);
    return std::max(1, int((m_surface->height() - m_rowTop) / pitch + 1e-9));
}

void RegisterBook::drawCentred(int column, const std::optional<QString>& text) const
{
    if (!text)
        return;
    DrawingSurface& surface = *m_surface;
    surface.setCurrentX(cellLeft(column));
    surface.setCurrentY(m_rowTop + (m_rowBottom - m_rowTop - surface.textHeight(*text)) / 2);
    surface.print(*text);
}

int RegisterBook::drawRow(const RegisterBookRowLayout& row, int firstLine)
{
    DrawingSurface& surface = *m_surface;
    const double gap = scaled(50);
    raiseRowBottom();
    surface.line(m_tableLeft, m_rowBottom + gap, m_tableRight, m_rowBottom + gap);
    m_rowTop = m_rowBottom + gap;

    const int lines = std::min(row.lineCount() - firstLine, linesThatFit());
    for (const auto& [column, cell] : {std::pair{1, &row.visitDate}, std::pair{5, &row.birthDate},
                                       std::pair{6, &row.examPart}, std::pair{7, &row.impression}}) {
        drawLines(cellLeft(column), cell->mid(firstLine, lines));
        raiseRowBottom();
    }
    // A row of single cells alone is still one line tall, so that its texts never sit
    // across the rule above it.
    m_rowBottom = std::max(m_rowBottom, m_rowTop + surface.textHeight(QString()));

    if (firstLine == 0) {
        drawCentred(3, row.name);
        drawCentred(4, row.sex);
        drawCentred(2, row.examNo);
        drawCentred(8, row.fee);
        drawCentred(9, row.referrer);
    }
    m_tableBottom = m_rowBottom + gap;
    ++m_rowsOnPage;
    return firstLine + lines;
}

namespace
{
enum class PageEnd { TableEnd, Full, NextPageReached, Stopped };

// Draws rows from `at` (the cursor's current row and its first line still to draw) until
// the page is full, the table ends, the next page's start `stopAt` (row 0: none) is
// reached or afterRow says stop; `at` follows, so a full page leaves it where the next
// page starts.
Result<PageEnd> drawRows(RegisterBook& book, TableCursor& rows, RegisterBookPageStart& at,
                         RegisterBookPageStart stopAt, const std::function<bool()>& afterRow)
{
    while (!rows.atEnd()) {
        at.row = rows.bookmark();
        if (stopAt.row != 0 && (at.row > stopAt.row || (at.row == stopAt.row && at.line >= stopAt.line)))
            return PageEnd::NextPageReached;
        if (!book.holdsRowsFrom(at.row))
            return PageEnd::TableEnd;
        if (!book.holds(at.row)) {
            if (Result<> next = rows.moveNext(); !next)
                return failure(next.error());
            continue;
        }
        const RegisterBookRowLayout row = book.layoutRow(RegisterBookRow::read(rows));
        if (at.line == 0 && book.needsNewPage(row))
            return PageEnd::Full;
        at.line = book.drawRow(row, at.line);
        if (at.line < row.lineCount())
            return PageEnd::Full;
        at.line = 0;
        const bool goOn = afterRow();
        if (Result<> next = rows.moveNext(); !next)
            return failure(next.error());
        if (!goOn)
            return PageEnd::Stopped;
    }
    return PageEnd::TableEnd;
}
} // namespace

Result<RegisterBookSummary> printRegisterBook(TableCursor& rows, RegisterBookPages& pages,
                                              const RegisterBookOptions& options)
{
    RegisterBook book(options);
    book.drawBookHeading(pages.currentPage());
    RegisterBookSummary summary;
    // A book of some rows starts at the first of them rather than walking up to it.
    const bool noRows = options.onlyRows && options.onlyRows->isEmpty();
    const Result<> first = !options.onlyRows ? rows.moveFirst()
                           : noRows          ? Result<>()
                                             : rows.seek(options.onlyRows->first());
    if (!first || noRows) {
        book.closeBookTable();
        if (!first)
            return failure(first.error());
        return summary;
    }
    const auto afterRow = [&] {
        ++summary.rows;
        return pages.keepGoing(summary.rows, summary.pages);
    };
    RegisterBookPageStart at;
    for (;;) {
        const Result<PageEnd> end = drawRows(book, rows, at, {}, afterRow);
        if (!end) {
            book.closeBookTable();
            return failure(end.error());
        }
        if (*end != PageEnd::Full) {
            summary.stopped = *end == PageEnd::Stopped;
            break;
        }
        book.closeBookTable();
        pages.startNewPage(at);
        ++summary.pages;
        book.drawBookHeading(pages.currentPage());
        book.raiseRowBottom();
    }
    book.closeBookTable();
    return summary;
}

Result<qint64> drawRegisterBookPage(DrawingSurface& surface, TableCursor& rows, RegisterBookPageStart start,
                                    RegisterBookPageStart nextPage, const RegisterBookOptions& options)
{
    RegisterBook book(options);
    book.drawBookHeading(surface);
    if (Result<> first = rows.seek(start.row); !first) {
        book.closeBookTable();
        return failure(first.error());
    }
    qint64 drawn = 0;
    const Result<PageEnd> end = drawRows(book, rows, start, nextPage, [&drawn] {
        ++drawn;
        return true;
    });
    book.closeBookTable();
    if (!end)
        return failure(end.error());
    return drawn;
}
