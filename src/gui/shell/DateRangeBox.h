#pragma once

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;
class Clock;

// The toolbar's begin and end dates: two masked boxes, each with a pair of one-day
// step buttons. The range lives only in the two texts; the rules below keep the end
// from lying before the begin and repair a box left incomplete.
class DateRangeBox final : public QWidget
{
    Q_OBJECT
public:
    DateRangeBox(const Clock& clock, QWidget* parent = nullptr);

    // The initial range: end = today, then begin = today - 30 days.
    void setInitialRange(const QDate& today);

    QLineEdit* beginBox() const { return m_begin; }
    QLineEdit* endBox() const { return m_end; }
    // Invalid dates when a box does not hold a complete calendar date.
    QDate beginDate() const;
    QDate endDate() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A button that moves the box's date by `days` (up for later, down for earlier).
    QToolButton* makeStepButton(const QString& name, QLineEdit* box, int days);
    void step(QLineEdit* box, int days);
    void setBoxDate(QLineEdit* box, const QDate& date);
    void beginChanged();
    void endChanged();
    void repairAfterFocusLoss(QLineEdit* box);

    const Clock& m_clock;
    QLineEdit* m_begin;
    QLineEdit* m_end;
};
