#pragma once

#include <QGraphicsEffect>
#include <QSizeF>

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

    const Motion& motion() const { return m_motion; }
    void setMotion(const Motion& motion);
    // The transform the layer is drawn with, for a layer of the given size.
    static QTransform transform(const Motion& motion, QSizeF size);

protected:
    void draw(QPainter* painter) override;

private:
    Motion m_motion;
};

} // namespace engine
