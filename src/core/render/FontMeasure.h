#pragma once

#include <QFont>
#include <QFontMetricsF>

// One way of measuring text for every surface: the font's metrics at 1440 dots per
// inch, so that one unit is one twip and nothing depends on the screen's resolution
// or a printer's.
namespace FontMeasure
{

// The font of a surface: family (empty means "宋体"), size in points, bold. Hinting is
// off so that glyph advances scale exactly between the screen, the printer and a PDF.
QFont font(const QString& name, double points, bool bold);

// Metrics of the font in twips. Needs a running QGuiApplication.
const QFontMetricsF& metrics(const QFont& font);

} // namespace FontMeasure
