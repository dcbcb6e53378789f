/*
 * Builds the report format page: two title previews, each a line edit shown in the font it
 * describes, with a font button and an editable size list under it, plus the number caption. The
 * main title box holds the font's name as text, while the subtitle box holds the subtitle itself
 * and keeps its font only as the box's font, which values() reports as a family. Editing or
 * picking a size resizes the matching preview through followSize. The dialog calls setValues and
 * then fillSizeLists, and fillSizeLists keeps the texts that setValues placed.
 */
#include "settings/ReportFormatPage.h"

#include "common/NonDefaultButton.h"
#include "shared/Fonts.h"
#include "shared/Session.h"
#include "shared/TextRules.h"
#include "shared/UserDialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace
{
// The Base colour takes the Window colour, so the box shows on the page's background instead of
// the usual white of a text box.
QLineEdit* fontBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Shown in 宋体 12 on the menu colour until a font is chosen.
    box->setFont(QFont(Fonts::songName(), 12));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    box->setPalette(palette);
    box->setMinimumHeight(60);
    return box;
}

QComboBox* sizeBox(QWidget* parent, const QString& name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    // Editable so any size can be typed; NoInsert keeps Enter from adding the typed text as a new
    // entry.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// A typed size resizes the preview when it spells a positive number; a picked entry
// always does.
void followSize(QComboBox* sizes, QLineEdit* preview)
{
    QObject::connect(sizes, &QComboBox::editTextChanged, preview, [preview](const QString& text) {
        const double size = TextRules::leadingNumber(text);
        // A text whose leading number, as leadingNumber reads it, is 0 or less leaves the
        // preview's font alone.
        if (size > 0) {
            QFont font = preview->font();
            font.setPointSizeF(size);
            preview->setFont(font);
        }
    });
    QObject::connect(sizes, &QComboBox::activated, preview, [sizes, preview](int index) {
        QFont font = preview->font();
        // Picking an entry reads its number from the item text, not from the edit text.
        const double size = TextRules::leadingNumber(sizes->itemText(index));
        if (size > 0)
            font.setPointSizeF(size);
        preview->setFont(font);
    });
}

QString sizeText(const QFont& font)
{
    // QString::number uses up to six significant digits, so a 12 point font gives "12" and 10.5
    // gives "10.5".
    return QString::number(font.pointSizeF());
}
} // namespace

ReportFormatPage::ReportFormatPage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_mainTitle(fontBox(this, QStringLiteral("fontslist"))),
      m_mainTitleSize(sizeBox(this, QStringLiteral("MTSize"))),
      m_subTitle(fontBox(this, QStringLiteral("secfontslist"))),
      m_subTitleSize(sizeBox(this, QStringLiteral("LTSize"))), m_numberLabel(new QLineEdit(this))
{
    m_numberLabel->setObjectName(QStringLiteral("TextHao"));
    auto* mainFont = makeNonDefaultButton(QStringLiteral("浏览字体"), this);
    mainFont->setObjectName(QStringLiteral("CommFont"));
    auto* subFont = makeNonDefaultButton(QStringLiteral("浏览字体"), this);
    subFont->setObjectName(QStringLiteral("CommsecFont"));

    // The preview spans row 0 across three columns; the font button, the size caption and the size
    // list share row 1.
    const auto titleGroup = [this](const QString& caption, QLineEdit* preview, QPushButton* browse,
                                   const QString& sizeCaption, QComboBox* sizes) {
        auto* group = new QGroupBox(caption, this);
        auto* grid = new QGridLayout(group);
        grid->addWidget(preview, 0, 0, 1, 3);
        grid->addWidget(browse, 1, 0);
        grid->addWidget(new QLabel(sizeCaption, group), 1, 1, Qt::AlignRight);
        grid->addWidget(sizes, 1, 2);
        return group;
    };

    auto* other = new QHBoxLayout;
    other->addWidget(new QLabel(QStringLiteral("其他："), this));
    other->addWidget(m_numberLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleGroup(QStringLiteral("主标题字体"), m_mainTitle, mainFont,
                                 QStringLiteral("选择主标题字号"), m_mainTitleSize));
    layout->addWidget(titleGroup(QStringLiteral("副标题字体"), m_subTitle, subFont,
                                 QStringLiteral("选择副标题字号"), m_subTitleSize));
    layout->addLayout(other);
    layout->addStretch();

    followSize(m_mainTitleSize, m_mainTitle);
    followSize(m_subTitleSize, m_subTitle);
    connect(mainFont, &QPushButton::clicked, this, &ReportFormatPage::chooseMainTitleFont);
    connect(subFont, &QPushButton::clicked, this, &ReportFormatPage::chooseSubTitleFont);
    // Only the main title box is watched, for the click that applies its text as a font family.
    m_mainTitle->installEventFilter(this);
}

ReportFormatPage::Values ReportFormatPage::values() const
{
    // The main title's font is its text, while the subtitle's font is taken from the box's font,
    // because the subtitle box's text is the subtitle.
    return {m_mainTitle->text(),
            m_subTitle->font().family(),
            m_subTitle->text(),
            m_mainTitleSize->currentText(),
            m_subTitleSize->currentText(),
            m_numberLabel->text()};
}

void ReportFormatPage::setValues(const Values& values)
{
    // Only the text is set; the main title preview takes that family on its next click or a font
    // choice.
    m_mainTitle->setText(values.mainTitleFont);
    m_subTitle->setText(values.subTitle);
    // An empty stored family keeps the box's 宋体.
    if (!values.subTitleFont.isEmpty()) {
        QFont font = m_subTitle->font();
        font.setFamily(values.subTitleFont);
        m_subTitle->setFont(font);
    }
    // setEditText emits editTextChanged, so a positive stored size resizes the preview here.
    m_mainTitleSize->setEditText(values.mainTitleSize);
    m_subTitleSize->setEditText(values.subTitleSize);
    m_numberLabel->setText(values.numberLabel);
}

void ReportFormatPage::fillSizeLists()
{
    // Each list gets 21 entries, " 20" to " 40", each with a leading space.
    for (QComboBox* sizes : {m_mainTitleSize, m_subTitleSize}) {
        // Adding the first entry would make it the shown text; the stored size stays,
        // and the preview keeps the size it shows.
        const QString shown = sizes->currentText();
        // Blocks the size list's signals while entries go in, so followSize does not resize the
        // preview.
        const QSignalBlocker quiet(sizes);
        for (int size = 20; size <= 40; ++size)
            sizes->addItem(QLatin1Char(' ') + QString::number(size));
        // No entry is current afterwards, and the text shown before the fill is put back.
        sizes->setCurrentIndex(-1);
        sizes->setEditText(shown);
    }
}

bool ReportFormatPage::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking the main title box tries its text as a font name.
    if (watched == m_mainTitle && event->type() == QEvent::MouseButtonPress) {
        QFont font = m_mainTitle->font();
        // Any text is tried as a family name, even one that names no installed font.
        font.setFamily(m_mainTitle->text());
        m_mainTitle->setFont(font);
    }
    // The press is not consumed, so the box still takes focus and places its cursor.
    return QWidget::eventFilter(watched, event);
}

void ReportFormatPage::chooseMainTitleFont()
{
    const std::optional<QFont> chosen = m_session.dialogs().chooseFont(m_mainTitle->font());
    // A cancelled dialog gives no font, and nothing changes.
    if (!chosen)
        return;
    m_mainTitle->setText(chosen->family());
    m_mainTitle->setFont(*chosen);
    // The size text follows the chosen font; through editTextChanged it sets the same size again
    // on the preview.
    m_mainTitleSize->setEditText(sizeText(*chosen));
}

void ReportFormatPage::chooseSubTitleFont()
{
    const std::optional<QFont> chosen = m_session.dialogs().chooseFont(m_subTitle->font());
    if (!chosen)
        return;
    // The subtitle text is left as typed; only an empty one gets placeholder text.
    m_subTitle->setFont(*chosen);
    m_subTitleSize->setEditText(sizeText(*chosen));
    if (m_subTitle->text().isEmpty())
        m_subTitle->setText(QStringLiteral("请在此写入副标题名称！"));
}
