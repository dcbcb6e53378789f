#include "render/ReportPage.h"

#include "render/DrawingSurface.h"
#include "render/LineBreaking.h"
#include "shared/Fonts.h"
#include "shared/ReportRecord.h"
#include "shared/TextRules.h"
#include "store/SettingsStore.h"

#include <QStringList>
#include <algorithm>

namespace
{

const QChar kIdeographicSpace(0x3000);

QString ideographicSpaces(int count)
{
    return QString(count, kIdeographicSpace);
}

// Column measures: the patient rows put each field where these texts would end.
const QString kMeasure1 = QStringLiteral("姓名：") + ideographicSpaces(5);
const QString kMeasure2 = kMeasure1 + QStringLiteral("性别：") + ideographicSpaces(3);
const QString kMeasure3 = kMeasure2 + QStringLiteral("出生年月：1997年12月10日") + ideographicSpaces(2);

const QString kFirstLineMeasure(62, QLatin1Char(' '));
const QString kNextLineMeasure(56, QLatin1Char(' '));
const QString kIndentMeasure(6, QLatin1Char(' '));

const QString kFooterFirstOfTwo = QStringLiteral("第 1 页 , 共 2 页");
const QString kFooterOnly = QStringLiteral("第 1 页，共 1 页");
const QString kFooterSecondOfTwo = QStringLiteral("第 2 页，共 2 页");

constexpr double kDefaultHeadingSize = 20;
constexpr double kDefaultTitleLineSize = 14;

// Paragraphs of a text block: every line feed ends one, and the block is drawn as if a
// line feed were appended, so "" is one empty paragraph and "a\n" is "a" and "". A
// carriage return that ends a typed line belongs to the line break, not to the text.
QStringList paragraphs(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString& part : parts)
        if (part.endsWith(QLatin1Char('\r')))
            part.chop(1);
    return parts;
}

class ReportPagePainter
{
public:
    ReportPagePainter(DrawingSurface& surface, const ReportRecord& report, const ReportPageTitles& titles,
                      const ReportPageLabels& labels, const std::function<void()>& letEventsRun)
        : d(surface), r(report), t(titles), l(labels), s(titles.scale), m_letEventsRun(letEventsRun)
    {
    }

    void run()
    {
        heading();
        patientRows();
        pictures();
        findingsLabel();
        findings();
        impressionLabel();
        impression();
        closingBlock();
    }

private:
    double W() const { return d.width(); }
    double H() const { return d.height(); }
    double x() const { return d.currentX(); }
    double y() const { return d.currentY(); }
    void setX(double value) { d.setCurrentX(value); }
    void setY(double value) { d.setCurrentY(value); }

    void setFont(const QString& name, double points, bool bold)
    {
        d.setFontName(name.isEmpty() ? Fonts::songName() : name);
        d.setFontSize(points);
        d.setFontBold(bold);
    }

    void letEventsRun()
    {
        if (m_letEventsRun)
            m_letEventsRun();
    }

    // Steps 2-8: heading, title line, number line and the rule under it.
    void heading()
    {
        const double headingSize = t.mainTitleSize > 0 ? t.mainTitleSize : kDefaultHeadingSize;
        const double titleLineSize = t.subTitleSize > 0 ? t.subTitleSize : kDefaultTitleLineSize;

        setFont(t.mainTitleFont, s * headingSize, true);
        setX(W() / 2 - d.textWidth(t.hospital) / 2);
        setY(s * 500);
        d.print(t.hospital);

        setFont(t.subTitleFont, s * titleLineSize, true);
        setX(W() / 2 - d.textWidth(l.subTitle) / 2);
        setY(y() + s * 200);
        d.print(l.subTitle);

        setX(0.1 * W());
        setY(y() + 100);
        setFont(Fonts::songName(), s * 12, false);
        d.print(l.numberLabel + QStringLiteral("：") + r.examNo);
        d.line(0.1 * W(), y() + 50, 0.9 * W(), y() + 50);
    }

    // Steps 9-17: two rows of particulars at the measured columns, examined part, the
    // pictures' label.
    void patientRows()
    {
        const double left = 0.1 * W();
        const double column1 = left + d.textWidth(kMeasure1);
        const double column2 = left + d.textWidth(kMeasure2);
        const double column3 = left + d.textWidth(kMeasure3);

        setX(left);
        setY(y() + s * 200);
        const double row1 = y();
        d.print(QStringLiteral("姓名：") + r.patientName);
        printAt(column1, row1, QStringLiteral("性别：") + r.sex);
        printAt(column2, row1, QStringLiteral("出生年月：") + TextRules::reportDateText(r.birthDate));
        printAt(column3, row1, QStringLiteral("门诊号：") + r.outpatientNo);

        setX(left);
        setY(y() + s * 100);
        const double row2 = y();
        d.print(QStringLiteral("住院号：") + r.inpatientNo);
        printAt(column2, row2, QStringLiteral("床号：") + r.bedNo);
        printAt(column3, row2, QStringLiteral("科别：") + r.department);

        setX(left);
        setY(y() + s * 100);
        d.setFontBold(true);
        d.print(QStringLiteral("检查部位：") + r.examPart);

        setX(left);
        setY(y() + s * 100);
        d.print(QStringLiteral("超声图像："));
    }

    void printAt(double atX, double atY, const QString& text)
    {
        setY(atY);
        setX(atX);
        d.print(text);
    }

    // Steps 18-23: the two-by-two picture grid; a row is taken by any picture given for
    // it, drawable or not (a file that is no readable picture leaves its cell empty).
    void pictures()
    {
        setY(y() + s * 100);
        const double top1 = y();
        const double second = top1 + s * 3460;
        const double end = top1 + s * 7020;
        const double leftCell = W() / 2 - s * 4530;
        const double rightCell = W() / 2 + s * 50;

        const auto cell = [this](const QString& path, double cellX, double cellY, double nextY) {
            if (path.isEmpty())
                return;
            d.paintPicture(path, cellX, cellY, s * 4480, s * 3360);
            setY(nextY);
        };
        cell(r.imagePath1, leftCell, top1, second);
        cell(r.imagePath2, rightCell, top1, second);
        const double top2 = y();
        cell(r.imagePath3, leftCell, top2, end);
        cell(r.imagePath4, rightCell, top2, end);
    }

    // Steps 24-25.
    void findingsLabel()
    {
        setX(0.1 * W());
        m_labelY = y();
        d.print(QStringLiteral("图像特征："));
        setX(0.1 * W() + d.textWidth(QStringLiteral("图像特征：")));
        m_col = x();
        d.setFontBold(false);
        m_page1Footer = false;
    }

    bool lineFits() const { return y() + d.textHeight(QStringLiteral("高")) < 0.9 * H(); }

    void footer1()
    {
        setY(0.9 * H() + 100);
        setX(0.7 * W());
        d.setFontBold(false);
        d.print(kFooterFirstOfTwo);
    }

    // Lines of one paragraph of findings or impression: the first about 62 spaces wide
    // beside the label, later ones (indented by 6 spaces) about 56. A line is full once it
    // reaches that width with the character just added; closing punctuation may follow
    // it up to the page's right margin, and a number keeps its unit.
    QStringList wrappedParagraph(const QString& paragraph) const
    {
        const double first = d.textWidth(kFirstLineMeasure);
        const double next = d.textWidth(kNextLineMeasure);
        const double indent = d.textWidth(kIndentMeasure);
        const double margin = 0.9 * W();
        const auto withoutNewest = [](const QString& line) {
            return line.chopped(line.size() > 1 && line.back().isLowSurrogate() ? 2 : 1);
        };
        return LineBreaking::breakLines(
            paragraph, {[&](const QString& line, int index) {
                            return d.textWidth(withoutNewest(line)) < (index == 0 ? first : next);
                        },
                        [&](const QString& line, int index) {
                            return m_col + (index == 0 ? 0 : indent) + d.textWidth(line) <= margin;
                        }});
    }

    // Step 26: the findings flow in lines beside the label, each paragraph starting at the
    // column and going on 6 spaces further right.
    void findings()
    {
        const QStringList parts = paragraphs(r.findingsText);
        // Findings of nothing but line breaks print nothing either: the impression must
        // not be drawn over the findings label.
        const bool nothingToPrint =
            std::all_of(parts.begin(), parts.end(), [](const QString& p) { return p.isEmpty(); });
        if (nothingToPrint) {
            setY(y() + s * 100);
            return;
        }
        const double indent = d.textWidth(kIndentMeasure);
        int count = 0;
        for (const QString& paragraph : parts) {
            ++count;
            setX(m_col);
            if (count == 1)
                setY(m_labelY);
            const QStringList lines = wrappedParagraph(paragraph);
            for (qsizetype i = 0; i < lines.size(); ++i)
                outputFindingsLine(lines[i], i > 0, indent);
        }
    }

    void outputFindingsLine(const QString& piece, bool continuation, double indent)
    {
        if (!lineFits() && !m_page1Footer && continuation) {
            footer1();
            setX(m_col + indent);
            m_page1Footer = true;
        }
        d.print(piece);
        setX(m_col + indent);
        setY(y() + s * 100);
    }

    // Step 27.
    void impressionLabel()
    {
        if (lineFits()) {
            d.setFontBold(true);
            setX(0.1 * W());
            const double labelY2 = y();
            d.print(QStringLiteral("超声提示："));
            d.setFontBold(false);
            setY(labelY2);
            setX(m_col);
            return;
        }
        if (!m_page1Footer)
            footer1();
        d.setFontBold(true);
        setX(0.1 * W());
        const double labelY2 = y();
        d.print(QStringLiteral("超声提示："));
        setX(m_col);
        setY(labelY2);
        d.setFontBold(false);
        m_page1Footer = true;
    }

    // Step 28: each paragraph wrapped as the findings are (an item longer than the line
    // would run off the page), an empty one as one empty line.
    void impression()
    {
        const double indent = d.textWidth(kIndentMeasure);
        for (const QString& paragraph : paragraphs(r.impressionText)) {
            QStringList lines = wrappedParagraph(paragraph);
            if (lines.isEmpty())
                lines.append(QString());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const double left = i == 0 ? m_col : m_col + indent;
                if (!(lineFits() && !m_page1Footer)) {
                    if (!m_page1Footer) {
                        footer1();
                        m_page1Footer = true;
                    }
                }
                setX(left);
                d.print(lines[i]);
                setY(y() + s * 100);
            }
            setX(m_col);
        }
    }

    // Step 29: doctor, date and the footer, on one page or after the first page's footer.
    void closingBlock()
    {
        const QString doctor = QStringLiteral("检查医师：") + r.examDoctor;
        const QString date = QStringLiteral("检查日期：") + TextRules::reportDateText(r.examDate);
        const bool onePage =
            y() + 2 * d.textHeight(QStringLiteral("检查")) + 100 < 0.9 * H() && !m_page1Footer;
        if (!onePage) {
            letEventsRun();
            if (!m_page1Footer) {
                setY(0.9 * H() + s * 100);
                setX(0.7 * W());
                d.setFontBold(false);
                d.print(kFooterFirstOfTwo);
            }
        }
        setX(0.6 * W());
        setY(y() + s * 100);
        d.setFontBold(true);
        d.print(doctor);
        setX(0.6 * W());
        setY(y() + s * 100);
        d.print(date);
        setY(0.9 * H() + s * 100);
        setX(0.7 * W());
        d.setFontBold(false);
        if (onePage) {
            letEventsRun();
            d.print(kFooterOnly);
        } else {
            d.print(kFooterSecondOfTwo);
        }
    }

    DrawingSurface& d;
    const ReportRecord& r;
    const ReportPageTitles& t;
    const ReportPageLabels& l;
    const double s;
    const std::function<void()>& m_letEventsRun;

    double m_labelY = 0;
    double m_col = 0;
    bool m_page1Footer = false;
};

} // namespace

void drawReportPage(DrawingSurface& surface, const ReportRecord& report, const ReportPageTitles& titles,
                    const ReportPageLabels& labels, const std::function<void()>& letEventsRun)
{
    ReportPagePainter(surface, report, titles, labels, letEventsRun).run();
}

ReportPageTitles readReportPageTitles(const SettingsStore& settings, float scale, bool roundSizes)
{
    const auto size = [&](const SettingKey& key) {
        const double value = TextRules::leadingNumber(settings.read(key));
        return roundSizes ? TextRules::roundHalfEven(value) : value;
    };
    ReportPageTitles titles;
    titles.scale = scale;
    titles.hospital = settings.read(SettingsKeys::Unit);
    titles.mainTitleFont = settings.read(SettingsKeys::MainTitleFont);
    titles.subTitleFont = settings.read(SettingsKeys::SubTitleFont);
    titles.mainTitleSize = size(SettingsKeys::MainTitleSize);
    titles.subTitleSize = size(SettingsKeys::SubTitleSize);
    return titles;
}
