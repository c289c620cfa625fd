#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/Tag.h"

#include <QFont>
#include <QRectF>

#include <vector>

class QPainter;

namespace engine {

// The hover controls of a collage tile, for a host outside kiosk mode: a chevron badge at each
// side, the file name along the bottom, the open button at the top right and up to four tag
// chips at the top left.
struct CollageHoverControls {
    static constexpr double fadeDuration = 0.18; // seconds of every change between shown and hidden

    // Where the open button of a tile's controls lies.
    static QRectF openButton(const QRectF& tile);
    // The controls over `tile` at `opacity` (0 to 1, as they fade in or out).
    static void draw(QPainter& painter, const QRectF& tile, const QString& fileName, const std::vector<Tag>& tags,
                     const QFont& font, double opacity);
};

} // namespace engine
