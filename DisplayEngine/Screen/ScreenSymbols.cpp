/*
 * Turns named symbols into single-colour square pixmaps and icons through MediaIcons, registering
 * the compiled-in icon resource ahead of every lookup or rendering.
 */
#include "DisplayEngine/Screen/ScreenSymbols.h"

#include "DisplayEngine/MediaViews/MediaIcons.h"

#include <cmath>

// Resources compiled into a static library must be registered by name.
static void registerScreenSymbols()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(ScreenIcons);
        return true;
    }();
    (void)registered;
}

namespace engine::ScreenSymbols {

bool exists(const QString& symbol)
{
    registerScreenSymbols();
    return MediaIcons::exists(symbol);
}

QPixmap pixmap(const QString& symbol, double points, const QColor& colour, double pixelRatio)
{
    registerScreenSymbols();
    // 16 points at ratio 2.0 come to 32 pixels a side; the floor of 1 keeps a tiny size from
    // asking for an empty image.
    const int side = std::max(1, static_cast<int>(std::lround(points * pixelRatio)));
    QPixmap result = QPixmap::fromImage(MediaIcons::render(symbol, QSize(side, side), colour));
    result.setDevicePixelRatio(pixelRatio);
    return result;
}

QIcon icon(const QString& symbol, double points, const QColor& colour)
{
    return QIcon(pixmap(symbol, points, colour));
}

} // namespace engine::ScreenSymbols
