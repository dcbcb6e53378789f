/*
 * Implements the toolbar's begin and end date pair: two line edits with the same year-month-day
 * input mask, each with an up and a down button that step its date by one day. The box texts are
 * the only state, and dates are parsed back through TextRules whenever one is needed. Three paths
 * keep the range usable. A text change that puts the end before the begin resets the begin. A box
 * that loses focus while incomplete is refilled. A step button repairs its box before stepping it.
 */
#include "shell/DateRangeBox.h"

#include "shared/Clock.h"
#include "shared/TextRules.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace
{
const QString kDateMask = QStringLiteral("0000年00月00日;_");

QLineEdit* makeDateBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setInputMask(kDateMask);
    // Wide enough for a full date in the current font, plus 16 pixels of slack.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000年00月00日")) + 16);
    return box;
}
} // namespace

DateRangeBox::DateRangeBox(const Clock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_begin(makeDateBox(QStringLiteral("DateBox1"), this)),
      m_end(makeDateBox(QStringLiteral("DateBox2"), this))
{
    setObjectName(QStringLiteral("DatePanel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* label2 = new QLabel(QStringLiteral("日期范围："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* label1 = new QLabel(QStringLiteral("到"), this);
    label1->setObjectName(QStringLiteral("Label1"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setHorizontalSpacing(2);
    layout->setVerticalSpacing(0);
    layout->addWidget(label2, 0, 0, 2, 1);
    // Each box spans both grid rows, so its up button sits in the top row and its down button in
    // the bottom row beside it.
    layout->addWidget(m_begin, 0, 1, 2, 1);
    layout->addWidget(makeStepButton(QStringLiteral("CommandBUp"), m_begin, 1), 0, 2);
    layout->addWidget(makeStepButton(QStringLiteral("CommandBDn"), m_begin, -1), 1, 2);
    layout->addWidget(label1, 0, 3, 2, 1);
    layout->addWidget(m_end, 0, 4, 2, 1);
    layout->addWidget(makeStepButton(QStringLiteral("CommandEup"), m_end, 1), 0, 5);
    layout->addWidget(makeStepButton(QStringLiteral("CommandEdn"), m_end, -1), 1, 5);

    connect(m_begin, &QLineEdit::textChanged, this, &DateRangeBox::beginChanged);
    connect(m_end, &QLineEdit::textChanged, this, &DateRangeBox::endChanged);
    // The filter catches focus loss on either box so that an incomplete date can be refilled.
    m_begin->installEventFilter(this);
    m_end->installEventFilter(this);
}

QToolButton* DateRangeBox::makeStepButton(const QString& name, QLineEdit* box, int days)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setArrowType(days > 0 ? Qt::UpArrow : Qt::DownArrow);
    button->setFixedSize(17, 11);
    // Taking the focus on a click makes an incomplete box lose it, and be repaired, first.
    button->setFocusPolicy(Qt::ClickFocus);
    connect(button, &QToolButton::clicked, this, [this, box, days] { step(box, days); });
    return button;
}

void DateRangeBox::setInitialRange(const QDate& today)
{
    // The end is written first, so when the begin is written, its change check already sees the
    // new end and finds the begin 30 days before it.
    setBoxDate(m_end, today);
    setBoxDate(m_begin, today.addDays(-30));
}

QDate DateRangeBox::beginDate() const
{
    return TextRules::parseDateBoxText(m_begin->text());
}

QDate DateRangeBox::endDate() const
{
    return TextRules::parseDateBoxText(m_end->text());
}

void DateRangeBox::setBoxDate(QLineEdit* box, const QDate& date)
{
    const QString text = TextRules::dateBoxText(date);
    if (box->text() != text) // writing the text a box already holds is no change
        box->setText(text);
}

void DateRangeBox::step(QLineEdit* box, int days)
{
    repairAfterFocusLoss(box); // the box has lost the focus to the button by now
    const QDate current = TextRules::parseDateBoxText(box->text());
    // The mask is dropped around the write, so the whole date text goes in as given. The mask
    // comes back afterwards for typing.
    box->setInputMask(QString());
    box->setText(TextRules::dateBoxText(current.addDays(days)));
    box->setInputMask(kDateMask);
    // Focus returns to the box, so the next click on a step button again causes a focus-out and a
    // repair.
    box->setFocus();
}

void DateRangeBox::beginChanged()
{
    const QDate begin = beginDate();
    const QDate end = endDate();
    // A begin moved past the end is not clamped to the end. It is reset to today minus 30 days,
    // and the end is left as it is.
    if (begin.isValid() && end.isValid() && end < begin)
        setBoxDate(m_begin, m_clock.today().addDays(-30));
}

void DateRangeBox::endChanged()
{
    const QDate begin = beginDate();
    const QDate end = endDate();
    // Moving the end before the begin pulls the begin back to 30 days before the new end.
    if (begin.isValid() && end.isValid() && end < begin)
        setBoxDate(m_begin, end.addDays(-30));
}

void DateRangeBox::repairAfterFocusLoss(QLineEdit* box)
{
    // A box that holds a complete calendar date is left as typed.
    if (TextRules::parseDateBoxText(box->text()).isValid())
        return;
    // An incomplete begin becomes 30 days before the end date; an incomplete end becomes the
    // clock's today.
    if (box == m_begin)
        setBoxDate(m_begin, endDate().addDays(-30));
    else
        setBoxDate(m_end, m_clock.today());
}

bool DateRangeBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus-out on the two boxes is acted on. The event is still passed on afterwards, so
    // normal focus handling is unchanged.
    if (event->type() == QEvent::FocusOut && (watched == m_begin || watched == m_end))
        repairAfterFocusLoss(static_cast<QLineEdit*>(watched));
    return QWidget::eventFilter(watched, event);
}
