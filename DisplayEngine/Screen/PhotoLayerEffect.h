#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QRect>
#include <QSizeF>

#include <cstddef>
#include <functional>
#include <optional>

namespace engine {

// Draws one photo layer moved as its transition says: scaled about its centre, shifted, turned
// about the vertical axis with perspective, at an opacity. At rest it draws the layer as it is.
class PhotoLayerEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    struct Motion {
        double scale = 1;
        QSizeF offset{0, 0};
        double rotationDegrees = 0;
        double opacity = 1;
        bool operator==(const Motion&) const = default;
        bool isIdentity() const { return *this == Motion{}; }
    };

    // Depth of the turn, as a share of the layer's longer side.
    static constexpr double perspective = 0.4;

    using QGraphicsEffect::QGraphicsEffect;

    // What the layer shows, as a number that changes whenever its picture would; no value for
    // a layer that cannot say (it animates on its own, or has nothing to show yet).
    using ContentKey = std::function<std::optional<std::size_t>()>;

    const Motion& motion() const { return m_motion; }
    // A moving layer is then drawn from one picture of it for as long as its key holds.
    void setContentKey(ContentKey key) { m_contentKey = std::move(key); }
    // How many times the layer was painted for its moved picture (tests, benchmarks).
    int renderCount() const { return m_renderCount; }
    void setMotion(const Motion& motion);
    // The transform the layer is drawn with, for a layer of the given size.
    static QTransform transform(const Motion& motion, QSizeF size);
    // The smallest rectangle holding every pixel of the image that is not fully transparent;
    // empty when none is.
    static QRect visibleBounds(const QImage& image);

protected:
    void draw(QPainter* painter) override;

private:
    Motion m_motion;
    ContentKey m_contentKey;
    QImage m_picture;
    QPoint m_pictureOffset;
    std::optional<std::size_t> m_pictureKey;
    QSizeF m_pictureSize;
    int m_renderCount = 0;
};

} // namespace engine
