/*
 * Gives the window its screen's free area first and then maximises it.
 */
#include "common/ShowMaximized.h"

#include <QScreen>
#include <QWidget>

void showMaximizedOnScreen(QWidget* window)
{
    // A window may have no screen yet, and then only showMaximized applies.
    if (const QScreen* screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
}
