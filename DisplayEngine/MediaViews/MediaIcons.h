#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace engine {

// The engine's own small glyphs ("play.fill", "livephoto", "video.fill"), drawn from SVG.
class MediaIcons {
public:
    static bool exists(const QString& glyph);
    // The glyph's size when its height is the given point size, aspect kept.
    static QSizeF sizeForHeight(const QString& glyph, double height);
    // The glyph drawn to fill the size, in one colour (its alpha included).
    static QImage render(const QString& glyph, const QSize& size, const QColor& colour);
};

} // namespace engine
