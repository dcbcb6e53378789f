/*
 * Converts twips to pixels with the primary screen's logical resolution, falling back to 96 DPI
 * when there is no screen.
 */
#include "common/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

double screenDotsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

int twipsToPixels(double twips)
{
    // For example, 1440 twips at 96 DPI give 96 pixels, and 15 twips give 1.
    return static_cast<int>(std::lround(twips * screenDotsPerInch() / 1440.0));
}
