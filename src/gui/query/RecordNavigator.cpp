/*
 * Provides a four-button bar that moves the current row of any item view it is given, with a
 * caption label between the buttons. Each button holds a small function mapping the current row
 * and the row count to a target row. moveTo clamps that target into the model's range, keeps the
 * current column, and scrolls the row into view. The bar holds a reference to the view, so the
 * view must outlive it.
 */
#include "query/RecordNavigator.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

RecordNavigator::RecordNavigator(QAbstractItemView& grid, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_caption(new QLabel)
{
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Sunken);
    // A long path must not widen the window; it is cut at the bar's width.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each button's target row, from the current row and the row count.
    layout->addWidget(addButton(QStringLiteral("first"), QStringLiteral("|◀"), QStringLiteral("第一条记录"),
                                [](int, int) { return 0; }));
    // These targets may fall outside the rows. Example: with no current row, the index row is -1,
    // so 上一条 asks for -2 and 下一条 asks for 0. moveTo then clamps both to the first row.
    layout->addWidget(addButton(QStringLiteral("previous"), QStringLiteral("◀"), QStringLiteral("上一条记录"),
                                [](int current, int) { return current - 1; }));
    layout->addWidget(m_caption, 1);
    layout->addWidget(addButton(QStringLiteral("next"), QStringLiteral("▶"), QStringLiteral("下一条记录"),
                                [](int current, int) { return current + 1; }));
    layout->addWidget(addButton(QStringLiteral("last"), QStringLiteral("▶|"), QStringLiteral("最后一条记录"),
                                [](int, int rows) { return rows - 1; }));
}

QToolButton* RecordNavigator::addButton(const QString& name, const QString& text, const QString& tip,
                                        const std::function<int(int current, int rows)>& target)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    connect(button, &QToolButton::clicked, this, [this, target] {
        // The row count is read at click time, so 最后一条 follows rows added or removed since the bar
        // was built.
        const int rows = m_grid.model() ? m_grid.model()->rowCount() : 0;
        moveTo(target(m_grid.currentIndex().row(), rows));
    });
    return button;
}

void RecordNavigator::moveTo(int row)
{
    QAbstractItemModel* model = m_grid.model();
    // With no model or no rows there is nothing to clamp into. Without this return, the clamp's
    // upper bound would be -1.
    if (!model || model->rowCount() == 0)
        return;
    const int column = std::max(0, m_grid.currentIndex().column());
    const QModelIndex target = model->index(std::clamp(row, 0, model->rowCount() - 1), column);
    m_grid.setCurrentIndex(target);
    m_grid.scrollTo(target);
}

void RecordNavigator::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    // The tooltip shows the whole caption, which the label may cut at the bar's width.
    m_caption->setToolTip(caption);
}

QString RecordNavigator::caption() const
{
    return m_caption->text();
}
