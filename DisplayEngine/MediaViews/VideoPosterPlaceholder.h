#pragma once

#include <QImage>
#include <QString>

namespace engine {

// The poster of last resort: a dark 16:9 card with a video glyph and the item's name.
QImage drawVideoPosterPlaceholder(const QString& caption, int width);

} // namespace engine
