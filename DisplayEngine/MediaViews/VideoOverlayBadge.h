#pragma once

#include "DisplayEngine/MediaViews/VideoBadgeGeometry.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace engine {

// The round glyph badge in the bottom-right corner of a video or Live Photo. It covers the
// whole item area; without an action it takes no mouse input, so clicks reach the item.
class VideoOverlayBadge final : public QWidget {
    Q_OBJECT

public:
    VideoOverlayBadge(QString glyph, QString accessibilityLabel, std::function<void()> onTap = {},
                      QWidget* parent = nullptr);

    const QString& glyph() const { return m_glyph; }
    VideoBadgeGeometry geometryInArea() const { return VideoBadgeGeometry::forArea(QSizeF(size())); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_glyph;
    std::function<void()> m_onTap;
};

} // namespace engine
