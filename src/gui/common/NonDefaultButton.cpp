/*
 * Builds a push button parented to `parent` with autoDefault turned off, so its dialog never makes
 * it the default button.
 */
#include "common/NonDefaultButton.h"

#include <QPushButton>

QPushButton* makeNonDefaultButton(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}
