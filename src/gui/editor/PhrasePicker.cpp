#include "editor/PhrasePicker.h"

#include <QScopedValueRollback>
#include <QWheelEvent>

PhrasePicker::PhrasePicker(QWidget* parent) : QComboBox(parent)
{
    // The wheel must not take the focus on its way through the editor.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, [this] {
        if (!m_browsing)
            emit chosen();
    });
}

void PhrasePicker::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore(); // the wheel belongs to whatever lies under the list
        return;
    }
    const QScopedValueRollback browsing(m_browsing, true);
    QComboBox::wheelEvent(event);
}

void PhrasePicker::keyPressEvent(QKeyEvent* event)
{
    // Keys on the closed list (arrows, paging, typed initials) only move through it;
    // the keys that open the list open it, and the choice is made there.
    const QScopedValueRollback browsing(m_browsing, true);
    QComboBox::keyPressEvent(event);
}
