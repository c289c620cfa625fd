/*
 * Draws the engine's glyphs from SVG resources and measures them. Each lookup builds its path
 * through one helper, which registers the resources first, so callers need no set-up.
 */
#include "DisplayEngine/MediaViews/MediaIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Resources compiled into a static library must be registered by name.
static void registerMediaIcons()
{
    // A function-local static, so the registration runs once even if several threads ask together.
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence a global function.
    static const bool registered = [] {
        Q_INIT_RESOURCE(MediaIcons);
        return true;
    }();
    (void)registered;
}

namespace engine {

namespace {

QString resourcePath(const QString& glyph)
{
    registerMediaIcons();
    return QStringLiteral(":/engine/icons/%1.svg").arg(glyph);
}

} // namespace

bool MediaIcons::exists(const QString& glyph)
{
    return QFile::exists(resourcePath(glyph));
}

QSizeF MediaIcons::sizeForHeight(const QString& glyph, double height)
{
    QSvgRenderer renderer(resourcePath(glyph));
    // An unreadable glyph measures as a square. A 24 by 12 view box at height 10 gives 20 by 10.
    const QSizeF natural = renderer.isValid() ? renderer.viewBoxF().size() : QSizeF(1, 1);
    if (natural.height() <= 0)
        return QSizeF(height, height);
    return QSizeF(height * natural.width() / natural.height(), height);
}

QImage MediaIcons::render(const QString& glyph, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(glyph));
    if (!renderer.isValid() || size.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stretches the glyph to the bounds; a size from sizeForHeight keeps its proportions.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep the glyph's shape, take the requested colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

} // namespace engine
