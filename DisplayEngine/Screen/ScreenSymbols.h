#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace engine {

// The symbols of the slideshow screen's controls, menus and cards ("pause.circle.fill",
// "camera.filters", ...), drawn from the engine's own SVG set in one colour.
namespace ScreenSymbols {

bool exists(const QString& symbol);
// Square, `points` on a side, sharp on screens of the given pixel ratio.
QPixmap pixmap(const QString& symbol, double points, const QColor& colour, double pixelRatio = 2.0);
// White on the dark bar and menus.
QIcon icon(const QString& symbol, double points = 16, const QColor& colour = Qt::white);

} // namespace ScreenSymbols

} // namespace engine
