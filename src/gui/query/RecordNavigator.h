#pragma once

#include <QWidget>
#include <functional>

class QAbstractItemView;
class QLabel;
class QToolButton;

// The navigator bar over the query grid: first, previous, next and last row, with a
// caption (the database path) between the buttons.
class RecordNavigator final : public QWidget
{
    Q_OBJECT
public:
    explicit RecordNavigator(QAbstractItemView& grid, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const;

private:
    QToolButton* addButton(const QString& name, const QString& text, const QString& tip,
                           const std::function<int(int current, int rows)>& target);
    void moveTo(int row);

    QAbstractItemView& m_grid;
    QLabel* m_caption;
};
