#pragma once

#include "DisplayEngine/MediaViews/StillPainting.h"
#include "DisplayEngine/Screen/LayerCompositor.h"

#include <QGraphicsEffect>
#include <QSizeF>

#include <functional>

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

    // Draws on the threads of `bands`, which outlive the effect.
    explicit PhotoLayerEffect(LayerBands& bands, QObject* parent = nullptr)
        : QGraphicsEffect(parent), m_compositor(bands)
    {
    }

    // A still layer's picture, made ahead of the frames that move it; a null picture for a layer
    // that cannot give one (it animates on its own), which is then painted afresh for every frame.
    using PictureSource = std::function<LayerPicture()>;
    // Whether a layer without a picture has nothing of its own to show yet (its photo is still
    // decoding): its waiting mark is then drawn where it is, unmoved.
    using Waiting = std::function<bool()>;

    const Motion& motion() const { return m_motion; }
    // While the graphics processor draws the moving layers, the effect draws nothing.
    void setDrawnElsewhere(bool elsewhere);
    bool isDrawnElsewhere() const { return m_drawnElsewhere; }
    void setPictureSource(PictureSource source, Waiting waiting = {})
    {
        m_pictureSource = std::move(source);
        m_waiting = std::move(waiting);
    }
    // How many times the layer was painted afresh for its moved picture (tests, benchmarks).
    int renderCount() const { return m_renderCount; }
    void setMotion(const Motion& motion);
    // The transform the layer is drawn with, for a layer of the given size.
    static QTransform transform(const Motion& motion, QSizeF size);

protected:
    void draw(QPainter* painter) override;

private:
    LayerCompositor m_compositor;
    Motion m_motion;
    PictureSource m_pictureSource;
    Waiting m_waiting;
    int m_renderCount = 0;
    bool m_drawnElsewhere = false;
};

} // namespace engine
