#pragma once

#include "DisplayEngine/Collage/Views/CollageWallPainter.h"

#include <memory>
#include <vector>

namespace engine {

// The mosaic: six tiles in one of the template's variants; a change of variant moves every tile
// from its old rectangle to its new one.
class CollageMosaicPainter final : public CollageWallPainter {
public:
    explicit CollageMosaicPainter(Host& host);

    void appeared() override;
    void wallChanged(const CollageWallChange& change, double now) override;
    void paint(QPainter& painter, CollageWallLayout& layout, double now) override;

private:
    std::vector<QRectF> m_lastTemplate;
    std::vector<QRectF> m_fromTemplate;
    double m_variantStart = 0;
    double m_variantDuration = 0;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageWallPainter> makeCollageMosaicPainter(CollageWallPainter::Host& host);

} // namespace engine
