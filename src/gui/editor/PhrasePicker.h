#pragma once

#include <QComboBox>

// A part or phrase list that writes into the report only on a deliberate choice: a click
// on an entry, or Enter, in the open list. Turning the mouse wheel over the closed list
// (which it only notices while it has the focus) or moving through it with the arrow
// keys changes the entry shown and chooses nothing.
class PhrasePicker final : public QComboBox
{
    Q_OBJECT
public:
    explicit PhrasePicker(QWidget* parent = nullptr);

signals:
    // An entry was chosen in the open list; currentText() is the choice.
    void chosen();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_browsing = false;
};
